#pragma once
// The file a store writes: the one it opened, found again at its path (by device and inode) before
// every write. A file deleted under a running program is made anew at the path, with the schema and
// the name of the file it replaces, so that every store of the deleted file (in this process or in
// another) takes the new one as its own; a file or folder someone else put at the path is never
// written.
//
// A file that any store of the process found damaged is never written again by any of them: the
// files found damaged are kept for the life of the process (by device and inode, and by canonical
// path), and every write asks first.

#include <QString>

#include <QtGlobal>

class StoreFileFollower
{
public:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool isValid() const { return inode != 0; }
        bool operator==(const Identity &other) const { return device == other.device && inode == other.inode; }
        bool operator!=(const Identity &other) const { return !(*this == other); }
        // As a store made in place of the file names it ("device:inode").
        QString text() const;
    };
    // The file at `path` now; invalid when there is none.
    static Identity identityOf(const QString &path);

    enum class Found {
        Same,    // the file opened: write
        Made,    // it was deleted: a new store file is made at the path (`opened` names it now)
        Taken,   // it was deleted, and another store already made the new one (`opened` names it now)
        Foreign, // someone else's file or folder is there: nothing is written
        Damaged, // a store of the process found the file damaged: nothing is written
    };
    struct Followed
    {
        Found found = Found::Same;
        QString problem; // with Foreign and Damaged, why nothing is written
    };
    // Before a write into `opened` at `path`. A store file made here is said in a critical line.
    static Followed follow(const QString &path, Identity &opened);

    // From now on nothing is written into `file` (at `path`) by any store of the process.
    static void markDamaged(const QString &path, const Identity &file, const QString &damage);
    // What was found when `file` at `path` was marked damaged; empty when it was not.
    static QString damageOf(const QString &path, const Identity &file);

private:
    // Makes a new store file at `path` in place of `gone`; never over a file that is there.
    static QString makeInPlaceOf(const QString &path, const Identity &gone, Identity *made);
    // The file `path` names in its schema as the one it replaces; empty when it names none.
    static QString replacedBy(const QString &path);
};
