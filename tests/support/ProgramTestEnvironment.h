#pragma once
// What an end-to-end test needs to run a program binary on its own: a private home, runtime and
// configuration directory, and a loopback port that is free right now.

#include <QProcessEnvironment>
#include <QString>

// XDG_RUNTIME_DIR, HOME, XDG_CONFIG_HOME and XDG_DATA_HOME below dir, the offscreen platform.
QProcessEnvironment isolatedProgramEnvironment(const QString &dir);
// A loopback TCP port nobody listens on at the moment of the call (another process may take it
// before the program does: callers retry).
quint16 freeLoopbackPort();
