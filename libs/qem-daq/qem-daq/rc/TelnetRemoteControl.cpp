#include "TelnetRemoteControl.h"

#include <qem-daq/rc/TelnetCommand.h>

#include <QDebug>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Sends a last line, then closes; the socket goes once the line is out.
void closeWithLine(QTcpSocket *socket, const QString &line)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(line.toUtf8() + '\n');
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

} // namespace

TelnetRemoteControl::TelnetRemoteControl(quint16 port, QObject *parent)
    : TelnetRemoteControl(QHostAddress(QHostAddress::LocalHost), port, parent)
{}

TelnetRemoteControl::TelnetRemoteControl(const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent), m_address(address), m_port(port)
{
    // Posted events move with the object, so this runs in the thread the object is moved to.
    QMetaObject::invokeMethod(this, "startListening", Qt::QueuedConnection);
}

TelnetRemoteControl::~TelnetRemoteControl()
{
    if (m_client)
        m_client->disconnect(this);
}

void TelnetRemoteControl::startListening()
{
    if (m_server)
        return;
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &TelnetRemoteControl::onNewConnection);
    if (!m_server->listen(m_address, m_port)) {
        qCritical().noquote() << QStringLiteral("Text remote control: cannot listen on %1 port %2: %3")
                                     .arg(m_address.toString())
                                     .arg(m_port)
                                     .arg(m_server->errorString());
        return;
    }
    m_listeningPort.storeRelease(m_server->serverPort());
    qInfo().noquote() << QStringLiteral("Text remote control: listening on %1 port %2")
                             .arg(m_server->serverAddress().toString())
                             .arg(m_server->serverPort());
}

void TelnetRemoteControl::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            qWarning().noquote() << QStringLiteral("Text remote control: refused %1 (a client is connected)")
                                        .arg(socket->peerAddress().toString());
            closeWithLine(socket, QStringLiteral("warn Another client is connected"));
            continue;
        }
        m_client = socket;
        m_buffer.clear();
        socket->setReadBufferSize(4 * maxLineLength);
        connect(socket, &QTcpSocket::readyRead, this, &TelnetRemoteControl::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &TelnetRemoteControl::onClientDisconnected);
        qInfo().noquote() << QStringLiteral("Text remote control: client %1 connected").arg(socket->peerAddress().toString());
        if (socket->bytesAvailable() > 0)
            onReadyRead();
    }
}

void TelnetRemoteControl::onClientDisconnected()
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket || socket != m_client)
        return;
    qInfo().noquote() << QStringLiteral("Text remote control: client disconnected");
    socket->disconnect(this);
    m_client = nullptr;
    m_buffer.clear();
    socket->deleteLater();
}

void TelnetRemoteControl::onReadyRead()
{
    while (m_client && m_client->bytesAvailable() > 0) {
        m_buffer.append(m_client->readAll());
        int start = 0;
        while (m_client) {
            const int end = m_buffer.indexOf('\n', start);
            if (end < 0)
                break;
            const QByteArray line = m_buffer.mid(start, end - start);
            start = end + 1;
            if (line.size() > maxLineLength) {
                dropClient();
                return;
            }
            handleLine(QString::fromUtf8(line));
        }
        if (!m_client)
            return;
        m_buffer.remove(0, start);
        if (m_buffer.size() > maxLineLength) {
            dropClient();
            return;
        }
    }
}

void TelnetRemoteControl::dropClient()
{
    QTcpSocket *socket = m_client;
    qWarning().noquote() << QStringLiteral("Text remote control: line longer than %1 bytes; closing the connection")
                                .arg(maxLineLength);
    socket->disconnect(this);
    m_client = nullptr;
    m_buffer.clear();
    closeWithLine(socket, QStringLiteral("warn Line longer than %1 bytes; closing").arg(maxLineLength));
}

void TelnetRemoteControl::handleLine(const QString &line)
{
    const TelnetCommand command = parseTelnetCommand(line);
    switch (command.kind) {
    case TelnetCommand::Kind::Empty:
        return;
    case TelnetCommand::Kind::Invalid:
        sendWarn(command.error);
        return;
    case TelnetCommand::Kind::Set:
        setParam(command.key, QVariant(command.value));
        return;
    case TelnetCommand::Kind::Start:
        warnUnlessState(FsmState::Ready);
        emit startRun();
        return;
    case TelnetCommand::Kind::Stop:
        warnUnlessState(FsmState::Running);
        emit stopRun();
        return;
    case TelnetCommand::Kind::State:
        if (m_state)
            sendLine(QStringLiteral("state %1").arg(fsmStateToString(*m_state)));
        else
            sendWarn(QStringLiteral("State not known yet"));
        return;
    case TelnetCommand::Kind::Help:
        for (const QString &text : telnetHelpLines())
            sendLine(text);
        return;
    }
}

void TelnetRemoteControl::warnUnlessState(FsmState expected)
{
    // The request is passed on all the same: the core decides, the client sees the state lines.
    if (m_state && *m_state != expected)
        sendWarn(QStringLiteral("Application isn't in '%1' state (curState='%2')")
                     .arg(fsmStateToString(expected), fsmStateToString(*m_state)));
}

void TelnetRemoteControl::setParam(const QString &key, const QVariant &value)
{
    Q_UNUSED(value)
    sendWarn(QStringLiteral("Undefined remote param(%1)").arg(key));
}

void TelnetRemoteControl::timedRunFinished(const TelnetBlockedEvents &blockedEvents)
{
    for (const QString &text : telnetRunReport(blockedEvents))
        sendLine(text);
}

void TelnetRemoteControl::onFsmStateChange(const FsmState &state)
{
    m_state = state;
    sendLine(QStringLiteral("state %1").arg(fsmStateToString(state)));
}

void TelnetRemoteControl::sendWarn(const QString &text) const
{
    sendLine(QStringLiteral("warn %1").arg(text));
}

void TelnetRemoteControl::sendLine(const QString &line) const
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            const_cast<TelnetRemoteControl *>(this), [this, line] { sendLine(line); }, Qt::QueuedConnection);
        return;
    }
    if (!m_client) {
        qDebug().noquote() << QStringLiteral("Text remote control: no client for '%1'").arg(line);
        return;
    }
    m_client->write(line.toUtf8() + '\n');
}
