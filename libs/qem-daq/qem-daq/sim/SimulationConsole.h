#pragma once
// Commands to the simulated boards on the program's standard input, one per line, while the
// program runs with --simulate: "offline KIND:SERIAL" and "online KIND:SERIAL" (hex, as in
// --simulate) take a board off the network and bring it back. End of input ends the console.

#include <lib-common/DeviceIndex.h>

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <optional>

class QSocketNotifier;

class SimulationConsole : public QObject
{
    Q_OBJECT
public:
    // The process's console on standard input, started on first use.
    static SimulationConsole *instance();

    // Carries out one command line; false (with a warning in the log) for anything else.
    static bool execute(const QString &line);
    // Takes the whole lines out of what standard input gave so far (the rest stays in `buffer`),
    // trimmed, empty ones left out. A line begun that is longer than any command is dropped.
    static QStringList takeLines(QByteArray &buffer);
    // The longest line begun that is kept.
    static constexpr int maxLineLength = 4096;

private:
    explicit SimulationConsole(QObject *parent = nullptr);
    void readInput();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
};
