/*
 * Turns a line of client text into a command value and builds the texts sent back; calls share
 * nothing but one compiled pattern. Raw bytes enter at parseTelnetLine, which rejects control
 * bytes and hands the decoded text to parseTelnetCommand. Errors travel inside the returned
 * command, as kind Invalid with a text for the client, so a caller has one result to switch on.
 */
#include "TelnetCommand.h"

#include <QRegularExpression>

TelnetCommand parseTelnetCommand(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    TelnetCommand command;
    const QStringList words = line.trimmed().split(blanks, Qt::SkipEmptyParts);
    // A blank line keeps the default kind Empty; the first() below needs at least one word.
    if (words.isEmpty())
        return command;

    const QString &word = words.first();
    const auto expectAlone = [&](TelnetCommand::Kind kind) {
        if (words.size() == 1) {
            command.kind = kind;
        } else {
            command.kind = TelnetCommand::Kind::Invalid;
            command.error = QStringLiteral("Command '%1' takes no arguments").arg(word);
        }
    };

    if (word == QLatin1String("set")) {
        // A value cannot hold blanks: "set a b c" gives four words and is Invalid.
        if (words.size() == 3) {
            command.kind = TelnetCommand::Kind::Set;
            command.key = words.at(1);
            command.value = words.at(2);
        } else {
            command.kind = TelnetCommand::Kind::Invalid;
            command.error = QStringLiteral("Usage: set KEY VALUE");
        }
    } else if (word == QLatin1String("start")) {
        expectAlone(TelnetCommand::Kind::Start);
    } else if (word == QLatin1String("stop")) {
        expectAlone(TelnetCommand::Kind::Stop);
    } else if (word == QLatin1String("state")) {
        expectAlone(TelnetCommand::Kind::State);
    } else if (word == QLatin1String("help")) {
        expectAlone(TelnetCommand::Kind::Help);
    } else {
        command.kind = TelnetCommand::Kind::Invalid;
        command.error = QStringLiteral("Unknown command (%1); use one of: set start stop state help").arg(word);
    }
    return command;
}

TelnetCommand parseTelnetLine(const QByteArray &line)
{
    // One final CR is dropped. "stop\r\r" is checked over 5 bytes, so its first CR is reported as
    // 0x0d at byte 4.
    const int end = line.endsWith('\r') ? line.size() - 1 : line.size();
    for (int i = 0; i < end; ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // bytes below 0x20.
        const auto byte = static_cast<unsigned char>(line.at(i));
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
            TelnetCommand command;
            command.kind = TelnetCommand::Kind::Invalid;
            command.error = QStringLiteral("Control character 0x%1 at byte %2; line ignored")
                                .arg(byte, 2, 16, QLatin1Char('0'))
                                .arg(i);
            return command;
        }
    }
    return parseTelnetCommand(QString::fromUtf8(line.constData(), end));
}

QStringList telnetHelpLines()
{
    return {
        QStringLiteral("help set KEY VALUE   set a run parameter"),
        QStringLiteral("help start           start a timed run (in state Ready)"),
        QStringLiteral("help stop            stop the run"),
        QStringLiteral("help state           report the state of the program"),
        QStringLiteral("help help            this text"),
    };
}

QStringList telnetRunReport(const TelnetBlockedEvents &blockedEvents)
{
    QStringList lines;
    lines << QStringLiteral("finished %1").arg(blockedEvents.size());
    // QMap iterates in ascending key order, which gives the board order; an empty map leaves just
    // "finished 0".
    for (auto it = blockedEvents.cbegin(); it != blockedEvents.cend(); ++it)
        lines << QStringLiteral("blocked %1 %2").arg(it.key().toString()).arg(it.value());
    return lines;
}
