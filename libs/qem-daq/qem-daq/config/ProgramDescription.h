#pragma once
// The program's announcement on the network: its kind, its program index and named entries
// (for example "run" -> "true").

#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>
#include <lib-common/FieldList.h>

#include <QMap>
#include <QMetaType>
#include <QString>

struct ProgramDescription
{
    DaqModule programType;
    ProgramIndex programIndex;
    QMap<QString, QString> entries;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ProgramDescription, programType),
                                 QEM_FIELD(ProgramDescription, programIndex),
                                 QEM_FIELD(ProgramDescription, entries));
    }
};

inline bool operator==(const ProgramDescription &a, const ProgramDescription &b)
{
    return a.programType == b.programType && a.programIndex == b.programIndex && a.entries == b.entries;
}
inline bool operator!=(const ProgramDescription &a, const ProgramDescription &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(ProgramDescription)
