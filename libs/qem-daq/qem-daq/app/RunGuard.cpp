#include "RunGuard.h"

#include <qem-daq/options/FrameworkOptions.h>

#include <lib-common/Globals.h>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

QString RunGuard::lockFilePath(const QString &dir, DaqModule kind, const QString &site, const QString &instance)
{
    ProgramIndex unified(site, instance);
    unified.unify();
    const auto encode = [](const QString &name) { return QString::fromLatin1(QUrl::toPercentEncoding(name)); };
    const QString fileName = QStringLiteral("qem-daq-%1-%2-%3.lock")
                                 .arg(kind.toString(), encode(unified.siteName), encode(unified.instanceName));
    return QDir(dir).filePath(fileName);
}

QString RunGuard::lockDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        dir = QDir::tempPath();
    return dir;
}

std::unique_ptr<QLockFile> RunGuard::tryLock(const QString &path, qint64 *holderPid, QString *error)
{
    auto lock = std::make_unique<QLockFile>(path);
    // Age never makes a lock stale; a lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (holderPid)
        *holderPid = 0;
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        if (!lock->getLockInfo(&pid, &host, &app)) {
            // Empty or garbage: no holder wrote it. A live holder keeps its native lock on the file
            // from the moment it creates it (also while its content is not yet written), and the
            // removal below is refused then; otherwise the file is left from an ended process.
            // As Qt does for a stale lock: one process at a time removes it.
            QLockFile removal(path + QStringLiteral(".rmlock"));
            if (removal.tryLock(0) && !lock->getLockInfo(&pid, &host, &app) && lock->removeStaleLockFile()
                && lock->tryLock(0)) {
                qWarning().noquote() << QStringLiteral("Lock %1 could not be read and no process held it: taken over")
                                            .arg(path);
                return lock;
            }
        } else if (holderPid) {
            *holderPid = pid;
        }
        if (error)
            *error = QStringLiteral("held by another process");
    } else if (error) {
        *error = QStringLiteral("cannot create the lock file");
    }
    return nullptr;
}

void RunGuard::runSingleOrExit()
{
    static std::unique_ptr<QLockFile> held;
    if (held)
        return;
    const FrameworkOptions &options = FrameworkOptions::instance();
    const DaqModule kind = Globals::instance().daqModule;
    // Named as the lock names it: an empty site is the site "local".
    ProgramIndex unified(options.siteName, options.instanceName);
    unified.unify();
    const QString path = lockFilePath(lockDirectory(), kind, unified.siteName, unified.instanceName);
    qint64 pid = 0;
    QString error;
    held = tryLock(path, &pid, &error);
    if (held)
        return;
    const QString text = pid > 0
        ? QStringLiteral("Another instance of %1 (site '%2', instance '%3') is already running (pid %4); lock %5; "
                         "one more runs beside it under a name of its own: --instance NAME\n")
              .arg(kind.toString(), unified.siteName, unified.instanceName)
              .arg(pid)
              .arg(path)
        : QStringLiteral("Cannot run %1 (site '%2', instance '%3'): lock %4 %5\n")
              .arg(kind.toString(), unified.siteName, unified.instanceName, path, error);
    std::fputs(qPrintable(text), stderr);
    std::exit(1);
}
