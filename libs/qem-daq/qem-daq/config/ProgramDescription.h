#pragma once
// The program's announcement on the network: its kind, its program index, named entries
// (for example "run" -> "true") and the interfaces through which peers reach it.

#include <lib-common/ConfigIndexName.h>
#include <lib-common/DaqModule.h>
#include <lib-common/FieldList.h>

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

enum class ProgramInterfaceType : qint32 {
    RemoteControl = 1,
    TextRemoteControl = 2,
};

// One interface of the program as the description records it.
struct ProgramInterface
{
    ProgramInterfaceType type = ProgramInterfaceType::RemoteControl;
    qint32 index = 0;      // several interfaces of one type are told apart by it
    qint32 port = 0;       // where the program listens
    bool enabled = false;  // the interface takes peers
    bool available = false; // no peer holds it
    QHostAddress peerAddress; // the peer that holds it (null when none)
    qint32 peerPort = 0;

    static constexpr auto fieldList()
    {
        using I = ProgramInterface;
        return qem::fields::list(QEM_FIELD(I, type), QEM_FIELD(I, index), QEM_FIELD(I, port), QEM_FIELD(I, enabled),
                                 QEM_FIELD(I, available), QEM_FIELD(I, peerAddress), QEM_FIELD(I, peerPort));
    }
};

bool operator==(const ProgramInterface &a, const ProgramInterface &b);
inline bool operator!=(const ProgramInterface &a, const ProgramInterface &b)
{
    return !(a == b);
}

struct ProgramDescription
{
    DaqModule programType;
    ProgramIndex programIndex;
    QMap<QString, QString> entries;
    QList<ProgramInterface> interfaces; // in the order first recorded

    // Records the interface (type, index) with these values; true when the description changed.
    bool updateProgramInterface(ProgramInterfaceType type, int index, int port, bool enabled, bool available,
                                const QHostAddress &peerAddress, int peerPort);
    // The interface (type, index); null when not recorded.
    const ProgramInterface *findInterface(ProgramInterfaceType type, int index) const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ProgramDescription, programType),
                                 QEM_FIELD(ProgramDescription, programIndex),
                                 QEM_FIELD(ProgramDescription, entries),
                                 QEM_FIELD(ProgramDescription, interfaces));
    }
};

inline bool operator==(const ProgramDescription &a, const ProgramDescription &b)
{
    return a.programType == b.programType && a.programIndex == b.programIndex && a.entries == b.entries
        && a.interfaces == b.interfaces;
}
inline bool operator!=(const ProgramDescription &a, const ProgramDescription &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(ProgramDescription)
