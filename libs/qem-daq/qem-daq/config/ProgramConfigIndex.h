#pragma once
// Where the configuration store keeps this program's documents: the program kind and the selected
// configuration (program index and configuration name).

#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>

#include <QMetaType>

struct ProgramConfigIndex
{
    DaqModule programType;
    ConfigIndexName configIndexName;
};

inline bool operator==(const ProgramConfigIndex &a, const ProgramConfigIndex &b)
{
    return a.programType == b.programType && a.configIndexName == b.configIndexName;
}
inline bool operator!=(const ProgramConfigIndex &a, const ProgramConfigIndex &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(ProgramConfigIndex)
