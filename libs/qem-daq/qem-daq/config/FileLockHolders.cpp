/*
 * Finds lock holders by matching a file's device and inode numbers with the rows of the lock
 * table, then looks up each process's command name. describe() does the reading, while pidsIn()
 * works only on the bytes it is given. Failures give an empty text or a bare pid, not an error.
 */
#include "FileLockHolders.h"

#include <qem-daq/options/ConfigNameCheck.h>

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The numbers are put together as the table prints them, so whole fields can be compared: major 8,
// minor 1, inode 1234 become "08:01:1234".
QList<qint64> FileLockHolders::pidsIn(const QByteArray &table, quint32 major, quint32 minor, quint64 inode)
{
    // "1: POSIX  ADVISORY  WRITE 4242 fe:00:10953473 1073741824 1073742335": device in hex, inode in decimal.
    const QByteArray file = QByteArray::number(major, 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor, 16).rightJustified(2, '0') + ':' + QByteArray::number(inode);
    QList<qint64> pids;
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // In a waiting row "->" follows the row number and shifts the later fields by one. The
        // length check also drops the empty piece after the last newline.
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        bool number = false;
        const qint64 pid = fields.at(4).toLongLong(&number);
        // Locks owned by an open file description are listed with pid -1 and name no process. A
        // process holding several ranges of the file has several rows, hence the check for
        // duplicates.
        if (number && pid > 0 && fields.at(5) == file && !pids.contains(pid))
            pids.append(pid);
    }
    return pids;
}

QString FileLockHolders::describe(const QString &path)
{
    struct stat info = {};
    QFile table(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !table.open(QIODevice::ReadOnly))
        return QString();
    QStringList holders;
    for (const qint64 pid : pidsIn(table.readAll(), ::major(info.st_dev), ::minor(info.st_dev), quint64(info.st_ino))) {
        if (pid == qint64(::getpid()))
            continue;
        QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
        // The process may have ended since the table was read; it is then listed by pid alone.
        const QString name = command.open(QIODevice::ReadOnly)
            ? printableName(QString::fromLocal8Bit(command.readAll().trimmed()))
            : QString();
        holders << (name.isEmpty() ? QStringLiteral("pid %1").arg(pid) : QStringLiteral("%1 (pid %2)").arg(name).arg(pid));
    }
    return holders.join(QLatin1String(", "));
}
