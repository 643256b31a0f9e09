/*
 * Serves one run-control peer over TCP. A new connection must pass the allow list and find no
 * other peer; its lines are then parsed and answered, and accepted start and stop requests leave
 * as signals. State, run messages and run documents go back through sendToPeer(), which drops them
 * when no peer is there. m_peer decides whether a peer is connected, and changes to it, to
 * listening or to the permission end in updateStatus(). The port may be opened early by
 * openConfiguredPort(), in which case a later listen() takes over that socket.
 */
#include "RemoteControlServer.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/rc/RcProtocol.h>
#include <qem-daq/rc/RunDocument.h>

#include <QCoreApplication>
#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <unistd.h>

RemoteControlServer::RemoteControlServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &RemoteControlServer::onNewConnection);
    // Starts the stored status with the default permission, so the first updateStatus() does not
    // see a change that never happened.
    m_status.auxFlag = m_allowed;
    // What the peer was last told (the Ready of a run stopped for a quit) leaves before the process ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_peer)
                m_peer->socket()->flush();
        });
}

RemoteControlServer::~RemoteControlServer()
{
    // The base destructor deletes child objects after the members of this class are gone; a late
    // signal from the connection must not reach its slots then.
    if (m_peer)
        m_peer->disconnect(this);
}

namespace {

// The port FrameworkOptions name, opened at start by openConfiguredPort(); listen() takes it over.
// The application owns it until then.
QPointer<QTcpServer> openedAtStart;

// The port given by option, or the base port plus the module value: value 5 gives 33005. The
// result stays an int and is not range checked here, so callers check it before narrowing to
// quint16.
int configuredPort()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    return options.rcPort ? int(*options.rcPort) : RemoteControlServer::basePort + Globals::instance().daqModule.value();
}

bool listenLogged(QTcpServer &server, const QHostAddress &address, quint16 port)
{
    if (server.listen(address, port))
        return true;
    // A port taken by another program (or one below 1024) is the usual case: say how to pick another.
    const QAbstractSocket::SocketError error = server.serverError();
    const bool portProblem = error == QAbstractSocket::AddressInUseError || error == QAbstractSocket::SocketAccessError;
    // The error text and the hint are filled in by one arg() call, so a percent marker inside the
    // error text is not taken for a placeholder.
    qCritical().noquote() << QStringLiteral("Remote control: cannot listen on %1 port %2: %3%4")
                                 .arg(address.toString())
                                 .arg(port)
                                 .arg(server.errorString(),
                                      portProblem ? QStringLiteral("; choose another port with --rc-port N "
                                                                   "(0: any free port)")
                                                  : QString());
    return false;
}

// The socket opened at start when it is the one asked for (port 0: any), handed over once.
bool takeOpenedAtStart(QTcpServer &server, const QHostAddress &address, quint16 port)
{
    // Takes ownership from the application, so the early socket is deleted on every return path.
    // After a false return the port is therefore free again for the caller's own attempt to
    // listen.
    const std::unique_ptr<QTcpServer> opened(openedAtStart.data());
    openedAtStart.clear();
    if (!opened || opened->serverAddress() != address || (port != 0 && opened->serverPort() != port))
        return false;
    // A second descriptor of the same listening socket: peers already waiting stay queued.
    const int descriptor = ::dup(int(opened->socketDescriptor()));
    // On success the server owns the duplicate, and deleting the early server closes only the
    // first descriptor, which leaves the socket listening.
    if (descriptor >= 0 && server.setSocketDescriptor(descriptor))
        return true;
    // The server did not take the duplicate, so it is closed here; left open, it would keep the
    // port occupied.
    if (descriptor >= 0)
        ::close(descriptor);
    return false;
}

} // namespace

bool RemoteControlServer::openConfiguredPort()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    const int port = configuredPort();
    // What listen() refuses without trying a port, it says itself.
    if (port < 0 || port > 65535 || (!options.rcListen.isLoopback() && options.rcAllow.isEmpty()))
        return true;
    auto server = std::make_unique<QTcpServer>(QCoreApplication::instance());
    if (!listenLogged(*server, options.rcListen, quint16(port)))
        return false;
    // Peers that come early wait in the queue for the server that takes the port over.
    server->pauseAccepting();
    // From here the application, as parent, owns the socket, and the QPointer turns null should
    // the application delete it first.
    openedAtStart = server.release();
    return true;
}

QString RemoteControlServer::unavailableText(int exitCode)
{
    return QStringLiteral("Remote control is not available; exiting with code %1").arg(exitCode);
}

bool RemoteControlServer::listen()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    const int port = configuredPort();
    // Checked before the cast to quint16: 65536 would wrap to 0 and quietly ask for any free port.
    if (port < 0 || port > 65535) {
        qCritical().noquote() << QStringLiteral("Remote control: port %1 is out of range; not listening").arg(port);
        return false;
    }
    return listen(options.rcListen, quint16(port), options.rcAllow);
}

bool RemoteControlServer::listen(const QHostAddress &address, quint16 port, const QList<QHostAddress> &allowedPeers)
{
    // Listening again starts from a closed server, so a connected peer is dropped even if the new
    // address is then refused.
    close();
    // peerAllowed() lets everyone in when the list is empty, so an empty list is accepted only for
    // a loopback address.
    if (!address.isLoopback() && allowedPeers.isEmpty()) {
        qCritical().noquote() << QStringLiteral("Remote control: listening on %1 needs a list of allowed peers "
                                                "(--rc-allow); not listening")
                                     .arg(address.toString());
        return false;
    }
    // Set before the socket listens, so that the first peer is already checked against the new
    // list.
    m_allowedPeers = allowedPeers;
    // The order matters: the early socket is tried first, and a new listen on the same port can
    // only work once that socket has been given up.
    if (!takeOpenedAtStart(*m_server, address, port) && !listenLogged(*m_server, address, port))
        return false;
    qInfo().noquote() << QStringLiteral("Remote control: listening on %1 port %2")
                             .arg(m_server->serverAddress().toString())
                             .arg(m_server->serverPort());
    updateStatus();
    return true;
}

void RemoteControlServer::close()
{
    // The peer goes first, so it is told the reason before the port closes. With no peer and no
    // listening socket the whole call does nothing.
    if (m_peer)
        dropPeer(QStringLiteral("Server closing"));
    if (m_server->isListening()) {
        m_server->close();
        updateStatus();
    }
}

bool RemoteControlServer::isListening() const
{
    return m_server->isListening();
}

quint16 RemoteControlServer::serverPort() const
{
    return m_server->serverPort();
}

QHostAddress RemoteControlServer::serverAddress() const
{
    return m_server->serverAddress();
}

bool RemoteControlServer::peerAllowed(const QHostAddress &peer, const QList<QHostAddress> &allowedPeers)
{
    if (allowedPeers.isEmpty())
        return true;
    // The tolerant comparison lets an IPv4 peer seen through an IPv6 socket, in mapped form, match
    // its plain IPv4 entry.
    for (const QHostAddress &allowed : allowedPeers)
        if (peer.isEqual(allowed, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void RemoteControlServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied here; each one
    // is either refused or becomes the peer.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!peerAllowed(peer, m_allowedPeers)) {
            qWarning().noquote() << QStringLiteral("Remote control: refused peer %1 (not in the allowed list)")
                                        .arg(peer.toString());
            LineConnection::refuse(socket, rcLine(rcErrorReply(QStringLiteral("Peer %1 is not allowed").arg(peer.toString()))));
            continue;
        }
        // An earlier peer that has just closed is let go first (its lines and its
        // loss handled as usual), not held against the next one.
        if (m_peer)
            m_peer->endIfClosedByClient();
        // Tested again because handling the loss of the earlier peer clears m_peer. If it is still
        // set, that peer keeps its place and the newcomer is refused.
        if (m_peer) {
            qWarning().noquote() << QStringLiteral("Remote control: refused peer %1 (peer %2 is connected)")
                                        .arg(peer.toString(), m_peer->peerAddress().toString());
            LineConnection::refuse(socket, rcLine(rcErrorReply(QStringLiteral("Another peer is connected"))));
            continue;
        }
        m_peer = new LineConnection(socket, m_limits, this);
        ++m_connectionCount;
        connect(m_peer, &LineConnection::lineReceived, this, &RemoteControlServer::handleLine);
        connect(m_peer, &LineConnection::faultFound, this, &RemoteControlServer::onPeerFault);
        connect(m_peer, &LineConnection::disconnected, this, &RemoteControlServer::onPeerDisconnected);
        qInfo().noquote() << QStringLiteral("Remote control: peer %1 port %2 connected")
                                 .arg(peer.toString())
                                 .arg(socket->peerPort());
        updateStatus();
    }
}

// Needs a peer. The signals are cut first, so a later disconnect of the old connection cannot
// clear a newer peer; the connection object itself is not deleted here.
void RemoteControlServer::forgetPeer()
{
    m_peer->disconnect(this);
    m_peer = nullptr;
    updateStatus();
}

void RemoteControlServer::dropPeer(const QString &text)
{
    if (!m_peer)
        return;
    LineConnection *peer = m_peer;
    // The reason goes out as an error reply, the last line this peer gets from the server.
    peer->closeWithLine(rcLine(rcErrorReply(text)));
    qInfo().noquote() << QStringLiteral("Remote control: peer dropped: %1").arg(text);
    forgetPeer();
}

void RemoteControlServer::onPeerFault(LineConnection::Fault fault)
{
    const QString text = LineConnection::faultText(fault, m_limits);
    qWarning().noquote() << QStringLiteral("Remote control: peer %1: %2; disconnecting").arg(m_peer->peerAddress().toString(), text);
    // A peer that does not read its output would not read a farewell line either, so the
    // connection is aborted without one. Other faults are explained to the peer by dropPeer().
    if (fault == LineConnection::Fault::OutputNotRead) {
        m_peer->abort();
        forgetPeer();
        return;
    }
    dropPeer(text);
}

void RemoteControlServer::onPeerDisconnected()
{
    if (!m_peer)
        return;
    qInfo().noquote() << QStringLiteral("Remote control: peer %1 disconnected").arg(m_peer->peerAddress().toString());
    forgetPeer();
}

void RemoteControlServer::handleLine(const QByteArray &line)
{
    // Blank lines get no reply, not even an error.
    if (line.trimmed().isEmpty())
        return;
    const RcRequest request = parseRcRequest(line);
    if (request.command == RcRequest::Command::Invalid) {
        qWarning().noquote() << QStringLiteral("Remote control: %1").arg(request.error);
        sendToPeer(rcLine(rcErrorReply(request.error, request.commandName)));
        return;
    }
    handleRequest(request);
}

void RemoteControlServer::handleRequest(const RcRequest &request)
{
    switch (request.command) {
    case RcRequest::Command::Status:
        // Status is answered even while remote control is forbidden. The state is empty until the
        // first setState().
        sendToPeer(rcLine(rcStatusReply(m_state, m_allowed)));
        return;
    case RcRequest::Command::Start:
    case RcRequest::Command::Stop:
        break;
    case RcRequest::Command::Invalid:
        return;
    }
    if (!m_allowed) {
        const QString text = QStringLiteral("Remote control is not allowed by the configuration");
        qWarning().noquote() << QStringLiteral("Remote control: %1 refused: %2").arg(request.commandName, text);
        sendToPeer(rcLine(rcErrorReply(text, request.commandName)));
        return;
    }
    // The reply must be sent before the signal: a directly connected handler runs inside the emit
    // and may send a warning or error, which would otherwise reach the peer ahead of the reply.
    sendToPeer(rcForwardedReply(request.commandName, request.runId));
    if (request.command == RcRequest::Command::Start)
        emit startRequest(request.runId, request.eventNumber);
    else
        emit stopRequest(request.runId, request.eventNumber);
}

void RemoteControlServer::sendToPeer(const QByteArray &line)
{
    if (!m_peer) {
        // Only the first 200 bytes are logged, since a run document can be very large.
        qDebug().noquote() << QStringLiteral("Remote control: no peer for %1").arg(QString::fromUtf8(line.left(200).trimmed()));
        return;
    }
    m_peer->write(line);
}

void RemoteControlServer::sendRunWarning(const RcRunId &runId, const QString &text)
{
    sendToPeer(rcRunMessageEvent(QStringLiteral("warning"), runId, text));
}

void RemoteControlServer::sendRunError(const RcRunId &runId, const QString &text)
{
    sendToPeer(rcRunMessageEvent(QStringLiteral("error"), runId, text));
}

void RemoteControlServer::sendRunDocument(const RunDocument &document)
{
    sendToPeer(rcRunDocumentEvent(document));
}

void RemoteControlServer::setState(FsmState state)
{
    // Kept even without a peer, so that one connecting later can ask for it with a status request.
    // Each call sends an event, also when the state is unchanged.
    m_state = state;
    sendToPeer(rcLine(rcStateEvent(state)));
}

void RemoteControlServer::allowRemoteControl(bool allow)
{
    if (allow == m_allowed)
        return;
    // A connected peer stays connected; the new value is read at its next start or stop request.
    m_allowed = allow;
    qInfo().noquote() << QStringLiteral("Remote control %1 by the configuration").arg(allow ? "allowed" : "forbidden");
    updateStatus();
}

void RemoteControlServer::updateStatus()
{
    // The record is built afresh from the current members and compared with the last one, so
    // callers may call this after any step without causing repeated signals.
    RemoteControlServerStatus status;
    status.auxWord1 = m_server->isListening() ? protocolVersion : 0;
    status.auxWord2 = m_server->isListening() ? m_server->serverPort() : 0;
    status.auxFlag = m_allowed;
    status.connected = !m_peer.isNull();
    if (m_peer) {
        status.hostAddress = m_peer->peerAddress();
        status.auxWord3 = m_peer->peerPort();
    }
    status.auxValue = m_connectionCount;
    if (status == m_status)
        return;
    // Stored before the signals, so a slot that calls status() sees the same values it was handed.
    m_status = status;
    emit connectionStatusUpdated(m_status);
    emit statusUpdated(m_status);
}
