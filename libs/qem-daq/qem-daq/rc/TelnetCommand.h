#pragma once
// The text protocol of the text remote control: one command per line, words separated by blanks.
// Parsing and the texts sent back are pure functions, tested without sockets.

#include <qem-daq/rc/TelnetBlockedEvents.h>

#include <QString>
#include <QStringList>

struct TelnetCommand
{
    enum class Kind { Empty, Set, Start, Stop, State, Help, Invalid };

    Kind kind = Kind::Empty;
    QString key;   // set
    QString value; // set
    QString error; // Invalid: the warning for the client
};

// Reads one line (trailing CR/LF allowed). Command words are case-sensitive.
TelnetCommand parseTelnetCommand(const QString &line);
// Reads one line as it came from the client: a line holding NUL or another control byte (but tab
// and a final CR) is Invalid as a whole, so that nothing after such a byte is taken for a value.
TelnetCommand parseTelnetLine(const QByteArray &line);

// The lines of the help reply, each beginning with "help ".
QStringList telnetHelpLines();

// The report of a finished timed run: "finished N" and one "blocked <board> <count>" per board,
// in board order.
QStringList telnetRunReport(const TelnetBlockedEvents &blockedEvents);
