#pragma once
// The run-control server: one peer at a time on a TCP port, newline-delimited JSON both ways.
// The peer asks for start, stop and status; the program sends run warnings, run errors, run
// documents and its state. Listening address, port and allowed peers come from FrameworkOptions.

#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/LineConnection.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <optional>

class QTcpServer;
class QTcpSocket;
struct RcRequest;
struct RunDocument;

class RemoteControlServer : public QObject
{
    Q_OBJECT

public:
    // Of a line from the peer; lines to the peer have no limit (a run document is megabytes).
    static constexpr int maxLineLength = 64 * 1024;
    static constexpr quint16 protocolVersion = 1;
    static constexpr quint16 basePort = 33000;

    // Opens the port FrameworkOptions name at start, before anything is created, so that a port
    // in use ends the program first; the first listen() on that address and port takes it over.
    // False, with listen()'s critical line, when it cannot be opened.
    static bool openConfiguredPort();
    // The line a program ends with when it has no run control.
    static QString unavailableText(int exitCode);

    explicit RemoteControlServer(QObject *parent = nullptr);
    ~RemoteControlServer() override;

    // Listens as FrameworkOptions says: --rc-listen (default loopback), --rc-port (default
    // 33000 + program kind), --rc-allow. False, with a critical log line, when it cannot.
    bool listen();
    // A non-loopback address needs a non-empty allow list. Port 0 picks a free port.
    bool listen(const QHostAddress &address, quint16 port, const QList<QHostAddress> &allowedPeers);
    void close();

    bool isListening() const;
    quint16 serverPort() const;
    QHostAddress serverAddress() const;
    bool isRemoteControlAllowed() const { return m_allowed; }
    RemoteControlServerStatus status() const { return m_status; }

    // Whether a peer at `peer` may connect, given the listening address and the allow list.
    static bool peerAllowed(const QHostAddress &peer, const QList<QHostAddress> &allowedPeers);
    // What one peer may do to the port: line length, time to finish a line, replies queued.
    // Applies to the next peer that connects.
    void setPeerLimits(const LineConnection::Limits &limits) { m_limits = limits; }
    const LineConnection::Limits &peerLimits() const { return m_limits; }
    // Whether anything is connected to `signal` (a signal of this class); the router uses it to
    // leave a program's own start and stop links alone.
    bool hasReceivers(const QMetaMethod &signal) const { return isSignalConnected(signal); }
    // How many links `signal` (in SIGNAL() form) has: each request is to reach one handler.
    int receiverCount(const char *signal) const { return receivers(signal); }

signals:
    void startRequest(const RcRunId &runId, const QVariant &startEvNum);
    void stopRequest(const RcRunId &runId, const QVariant &stopEvNum);
    // Both carry the same status, emitted on every change (peer connected or lost, remote control
    // allowed or forbidden, listening started or stopped).
    void connectionStatusUpdated(const RemoteControlServerStatus &status);
    void statusUpdated(const RemoteControlServerStatus &status);

public slots:
    void sendRunWarning(const RcRunId &runId, const QString &text);
    void sendRunError(const RcRunId &runId, const QString &text);
    void sendRunDocument(const RunDocument &document);
    void setState(FsmState state);
    // While false, start and stop are refused with an error reply.
    void allowRemoteControl(bool allow);

private:
    void onNewConnection();
    void onPeerDisconnected();
    void onPeerFault(LineConnection::Fault fault);
    void handleLine(const QByteArray &line);
    void handleRequest(const RcRequest &request);
    void sendToPeer(const QByteArray &line);
    void dropPeer(const QString &text);
    void forgetPeer();
    void updateStatus();

    QTcpServer *m_server = nullptr;
    QPointer<LineConnection> m_peer;
    LineConnection::Limits m_limits{maxLineLength};
    QList<QHostAddress> m_allowedPeers;
    bool m_allowed = true;
    std::optional<FsmState> m_state;
    quint32 m_connectionCount = 0;
    RemoteControlServerStatus m_status;
};
