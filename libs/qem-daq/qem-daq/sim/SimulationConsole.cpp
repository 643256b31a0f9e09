/*
 * Turns text typed on standard input into online and offline switches of simulated boards. The
 * notifier wakes readInput(), which appends the bytes it got to a buffer; takeLines() cuts the
 * finished lines out, and execute() parses each one and looks the board up in the registry. A
 * command split over several reads waits in the buffer until its newline arrives.
 */
#include "SimulationConsole.h"

#include "SimulatedBoard.h"
#include "SimulatedBoardRegistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <QStringList>

#include <unistd.h>

namespace {

std::optional<DeviceIndex> parseBoard(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool kindOk = false;
    bool serialOk = false;
    const uint kind = parts.at(0).toUInt(&kindOk, 16);
    const quint64 serial = parts.at(1).toULongLong(&serialOk, 16);
    // Zero kinds or serials and kinds above 0xFF are refused: "E3:1A" gives kind 227 and serial
    // 26, while "1E3:1A" gives nothing.
    if (!kindOk || !serialOk || kind == 0 || kind > 0xFF || serial == 0)
        return std::nullopt;
    return DeviceIndex(DeviceId(kind), serial);
}

} // namespace

SimulationConsole *SimulationConsole::instance()
{
    static SimulationConsole *console = new SimulationConsole(QCoreApplication::instance());
    return console;
}

SimulationConsole::SimulationConsole(QObject *parent) : QObject(parent)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimulationConsole::readInput);
}

void SimulationConsole::readInput()
{
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // A descriptor at end of file stays readable, so an enabled notifier would keep firing. A last
    // line without a newline is not carried out.
    if (n <= 0) {
        // End of input (or no input at all): nothing more will come.
        m_notifier->setEnabled(false);
        return;
    }
    m_buffer.append(chunk, int(n));
    for (const QString &line : takeLines(m_buffer))
        execute(line);
}

QStringList SimulationConsole::takeLines(QByteArray &buffer)
{
    // A line longer than any command is dropped rather than kept growing.
    if (buffer.size() > maxLineLength && !buffer.contains('\n'))
        buffer.clear();
    QStringList lines;
    int end = 0;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
        // The newline goes with its line, so "offline E3:1\nonl" yields one command and leaves
        // "onl" for the next read.
        buffer.remove(0, end + 1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

bool SimulationConsole::execute(const QString &line)
{
    const QStringList words = line.simplified().split(QLatin1Char(' '));
    const QString command = words.value(0);
    // Any count other than two words leaves the index empty, which ends in the unknown-command
    // warning below.
    const std::optional<DeviceIndex> index = words.size() == 2 ? parseBoard(words.at(1)) : std::nullopt;
    SimulatedBoard *board = index ? SimulatedBoardRegistry::instance().board(*index) : nullptr;
    if ((command != QLatin1String("offline") && command != QLatin1String("online")) || !index) {
        qWarning().noquote() << QStringLiteral("Simulation: unknown command (offline|online KIND:SERIAL)");
        return false;
    }
    if (!board) {
        qWarning().noquote() << QStringLiteral("Simulation: no simulated board %1").arg(index->toString());
        return false;
    }
    const bool online = command == QLatin1String("online");
    board->setOnline(online);
    qInfo().noquote() << QStringLiteral("Simulation: board %1 %2").arg(index->toString(), command);
    return true;
}
