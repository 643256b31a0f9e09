/*
 * Joins a program's kind and its index into one comparable value that is known to Qt's meta-type
 * system, with fieldList() naming both members.
 */
#pragma once
// The identity of one program instance towards run control: its kind and its program index.

#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>
#include <lib-common/FieldList.h>

#include <QMetaType>

struct ClientIndex
{
    DaqModule programType;
    ProgramIndex programIndex;

    ClientIndex() = default;
    ClientIndex(DaqModule type, const ProgramIndex &index) : programType(type), programIndex(index) {}

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ClientIndex, programType), QEM_FIELD(ClientIndex, programIndex));
    }
};

inline bool operator==(const ClientIndex &a, const ClientIndex &b)
{
    // Both parts must match: the same program index under another kind is a different client.
    return a.programType == b.programType && a.programIndex == b.programIndex;
}
inline bool operator!=(const ClientIndex &a, const ClientIndex &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(ClientIndex)
