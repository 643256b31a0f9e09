#include "RemoteControlServer.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/FrameworkOptions.h>
#include <qem-daq/rc/RcProtocol.h>
#include <qem-daq/rc/RunDocument.h>

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

RemoteControlServer::RemoteControlServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &RemoteControlServer::onNewConnection);
    m_status.auxFlag = m_allowed;
}

RemoteControlServer::~RemoteControlServer()
{
    if (m_peer)
        m_peer->disconnect(this);
}

bool RemoteControlServer::listen()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    const int port = options.rcPort ? int(*options.rcPort) : basePort + Globals::instance().daqModule.value();
    if (port < 0 || port > 65535) {
        qCritical().noquote() << QStringLiteral("Remote control: port %1 is out of range; not listening").arg(port);
        return false;
    }
    return listen(options.rcListen, quint16(port), options.rcAllow);
}

bool RemoteControlServer::listen(const QHostAddress &address, quint16 port, const QList<QHostAddress> &allowedPeers)
{
    close();
    if (!address.isLoopback() && allowedPeers.isEmpty()) {
        qCritical().noquote() << QStringLiteral("Remote control: listening on %1 needs a list of allowed peers "
                                                "(--rc-allow); not listening")
                                     .arg(address.toString());
        return false;
    }
    m_allowedPeers = allowedPeers;
    if (!m_server->listen(address, port)) {
        qCritical().noquote() << QStringLiteral("Remote control: cannot listen on %1 port %2: %3")
                                     .arg(address.toString())
                                     .arg(port)
                                     .arg(m_server->errorString());
        return false;
    }
    qInfo().noquote() << QStringLiteral("Remote control: listening on %1 port %2")
                             .arg(m_server->serverAddress().toString())
                             .arg(m_server->serverPort());
    updateStatus();
    return true;
}

void RemoteControlServer::close()
{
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
    for (const QHostAddress &allowed : allowedPeers)
        if (peer.isEqual(allowed, QHostAddress::TolerantConversion))
            return true;
    return false;
}

void RemoteControlServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!peerAllowed(peer, m_allowedPeers)) {
            qWarning().noquote() << QStringLiteral("Remote control: refused peer %1 (not in the allowed list)")
                                        .arg(peer.toString());
            refuse(socket, QStringLiteral("Peer %1 is not allowed").arg(peer.toString()));
            continue;
        }
        if (m_peer) {
            qWarning().noquote() << QStringLiteral("Remote control: refused peer %1 (peer %2 is connected)")
                                        .arg(peer.toString(), m_peer->peerAddress().toString());
            refuse(socket, QStringLiteral("Another peer is connected"));
            continue;
        }
        socket->setReadBufferSize(4 * maxLineLength);
        m_peer = socket;
        m_buffer.clear();
        ++m_connectionCount;
        connect(socket, &QTcpSocket::readyRead, this, &RemoteControlServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &RemoteControlServer::onPeerDisconnected);
        qInfo().noquote() << QStringLiteral("Remote control: peer %1 port %2 connected")
                                 .arg(peer.toString())
                                 .arg(socket->peerPort());
        updateStatus();
        // Data may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            onReadyRead();
    }
}

void RemoteControlServer::refuse(QTcpSocket *socket, const QString &text)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(rcLine(rcErrorReply(text)));
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void RemoteControlServer::dropPeer(const QString &text)
{
    QTcpSocket *socket = m_peer;
    if (!socket)
        return;
    socket->disconnect(this);
    m_peer = nullptr;
    m_buffer.clear();
    refuse(socket, text);
    qInfo().noquote() << QStringLiteral("Remote control: peer dropped: %1").arg(text);
    updateStatus();
}

void RemoteControlServer::onPeerDisconnected()
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_peer)
        return;
    qInfo().noquote() << QStringLiteral("Remote control: peer %1 disconnected").arg(socket->peerAddress().toString());
    socket->disconnect(this);
    m_peer = nullptr;
    m_buffer.clear();
    socket->deleteLater();
    updateStatus();
}

void RemoteControlServer::onReadyRead()
{
    // A request handler may drop the peer (or a receiver may close the server): re-check each line.
    while (m_peer && m_peer->bytesAvailable() > 0) {
        m_buffer.append(m_peer->readAll());
        int start = 0;
        while (m_peer) {
            const int end = m_buffer.indexOf('\n', start);
            if (end < 0)
                break;
            QByteArray line = m_buffer.mid(start, end - start);
            start = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.size() > maxLineLength) {
                dropPeer(QStringLiteral("Line longer than %1 bytes").arg(maxLineLength));
                return;
            }
            handleLine(line);
        }
        if (!m_peer)
            return;
        m_buffer.remove(0, start);
        if (m_buffer.size() > maxLineLength) {
            dropPeer(QStringLiteral("Line longer than %1 bytes").arg(maxLineLength));
            return;
        }
    }
}

void RemoteControlServer::handleLine(const QByteArray &line)
{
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
    sendToPeer(rcLine(rcForwardedReply(request.commandName, request.runId)));
    if (request.command == RcRequest::Command::Start)
        emit startRequest(request.runId, request.eventNumber);
    else
        emit stopRequest(request.runId, request.eventNumber);
}

void RemoteControlServer::sendToPeer(const QByteArray &line)
{
    if (!m_peer) {
        qDebug().noquote() << QStringLiteral("Remote control: no peer for %1").arg(QString::fromUtf8(line.trimmed()));
        return;
    }
    m_peer->write(line);
}

void RemoteControlServer::sendRunWarning(const RcRunId &runId, const QString &text)
{
    sendToPeer(rcLine(rcRunMessageEvent(QStringLiteral("warning"), runId, text)));
}

void RemoteControlServer::sendRunError(const RcRunId &runId, const QString &text)
{
    sendToPeer(rcLine(rcRunMessageEvent(QStringLiteral("error"), runId, text)));
}

void RemoteControlServer::sendRunDocument(const RunDocument &document)
{
    sendToPeer(rcLine(rcRunDocumentEvent(document)));
}

void RemoteControlServer::setState(FsmState state)
{
    m_state = state;
    sendToPeer(rcLine(rcStateEvent(state)));
}

void RemoteControlServer::allowRemoteControl(bool allow)
{
    if (allow == m_allowed)
        return;
    m_allowed = allow;
    qInfo().noquote() << QStringLiteral("Remote control %1 by the configuration").arg(allow ? "allowed" : "forbidden");
    updateStatus();
}

void RemoteControlServer::updateStatus()
{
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
    m_status = status;
    emit connectionStatusUpdated(m_status);
    emit statusUpdated(m_status);
}
