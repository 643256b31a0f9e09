/*
 * Builds the private environment for a program under test and asks the system for an unused
 * loopback port.
 */
#include "ProgramTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

QProcessEnvironment isolatedProgramEnvironment(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir root(dir);
    root.mkpath(QStringLiteral("runtime"));
    // The XDG rules require a runtime directory that only its owner can access.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    root.mkpath(QStringLiteral("home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe stops listening on return, which frees the port for
    // the program; a failed listen gives 0.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
