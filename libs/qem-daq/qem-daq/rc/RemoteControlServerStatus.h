#pragma once
// The state of the connection to the run-control peer, as the run-control server reports it. The
// member names and widths are fixed by the programs that copy the record member by member; the
// accessors say what each member holds here.

#include <lib-common/FieldList.h>

#include <QHostAddress>
#include <QMetaType>

struct RemoteControlServerStatus
{
    quint16 auxWord1 = 0;  // protocol version of the server (0 while not listening)
    quint16 auxWord2 = 0;  // the server's listening port
    bool auxFlag = false;  // remote control allowed by the configuration
    bool connected = false; // a peer is connected
    QHostAddress hostAddress; // the peer's address, null without a peer
    quint16 auxWord3 = 0;  // the peer's port, 0 without a peer
    quint32 auxValue = 0;  // peers accepted since the server started listening

    quint16 protocolVersion() const { return auxWord1; }
    quint16 serverPort() const { return auxWord2; }
    bool allowed() const { return auxFlag; }
    quint16 peerPort() const { return auxWord3; }
    quint32 connectionCount() const { return auxValue; }
    // The peer controls the program: connected and allowed.
    bool isActive() const { return connected && auxFlag; }

    static constexpr auto fieldList()
    {
        using S = RemoteControlServerStatus;
        return qem::fields::list(QEM_FIELD(S, auxWord1), QEM_FIELD(S, auxWord2), QEM_FIELD(S, auxFlag),
                                 QEM_FIELD(S, connected), QEM_FIELD(S, hostAddress), QEM_FIELD(S, auxWord3),
                                 QEM_FIELD(S, auxValue));
    }
};

bool operator==(const RemoteControlServerStatus &a, const RemoteControlServerStatus &b);
inline bool operator!=(const RemoteControlServerStatus &a, const RemoteControlServerStatus &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(RemoteControlServerStatus)
