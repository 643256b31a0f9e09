#pragma once
// The process settings object: one per process, shared by the programs and the framework library.

#include "ConfigIndexName.h"
#include "DaqModule.h"

#include <QString>

struct Globals
{
    bool editAnyState = false;
    QString modeText = QStringLiteral("production");
    QString configFilePath = QStringLiteral("/etc/qem-daq/common.conf");
    DaqModule daqModule;
    ProgramIndex programIndex;
    QString auxText;
    bool auxFlag = true;

    // A function-local static with default visibility: the runtime linker binds the program and
    // every shared library to the same object. Its first construction is thread-safe.
    static Globals &instance()
    {
        static Globals globals;
        return globals;
    }
};
