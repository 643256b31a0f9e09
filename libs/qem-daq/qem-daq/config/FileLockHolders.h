#pragma once
// Which processes hold a lock on a file, from the kernel's table of locks (/proc/locks): what a
// wait for a busy store can tell the operator. Nothing where that cannot be known (another host,
// no such table).

#include <QByteArray>
#include <QList>
#include <QString>

class FileLockHolders
{
public:
    // "qem-kivra (pid 4242)" for each process but this one with a lock on the file at path, by the
    // command it runs; empty when none is known.
    static QString describe(const QString &path);
    // The processes of a lock table's lines on the file of that device (major, minor) and inode, in
    // the order given, each once; those only waiting for a lock ("->") are left out.
    static QList<qint64> pidsIn(const QByteArray &table, quint32 major, quint32 minor, quint64 inode);
};
