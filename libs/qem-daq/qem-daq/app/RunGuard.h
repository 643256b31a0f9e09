#pragma once
// One running instance per program kind, site and instance name: a lock file in the runtime
// directory, held for the life of the process.

#include <lib-common/DaqModule.h>

#include <QLockFile>
#include <QString>

#include <memory>

class RunGuard
{
public:
    // Returns when this process holds the lock of its program kind (Globals) and the site and
    // instance of FrameworkOptions; otherwise says so on stderr and ends the process with code 1.
    static void runSingleOrExit();

    // The lock file of one program kind and instance inside dir. Names are percent-encoded, so no
    // name can reach outside dir.
    static QString lockFilePath(const QString &dir, DaqModule kind, const QString &site, const QString &instance);
    // QStandardPaths' runtime location, or the temporary directory when there is none.
    static QString lockDirectory();

    // Takes the lock at path; a null pointer when another live process holds it (then holderPid,
    // when given, is its process id, or 0 when unknown) or the file cannot be made. A lock whose
    // process is gone, or that names a live process of another program, is taken over; so is one
    // that cannot be read (empty, garbage) when no process holds it.
    static std::unique_ptr<QLockFile> tryLock(const QString &path, qint64 *holderPid = nullptr,
                                              QString *error = nullptr);
};
