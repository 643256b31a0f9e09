/*
 * Serves one text client at a time: each accepted socket is wrapped in a LineConnection, whose
 * lines are parsed and become a signal, a setParam() call or a reply. In the other direction,
 * state changes and run reports arrive through slots and leave through sendLine(), the common exit
 * for protocol lines, which moves itself to the object's thread when called from another one.
 * m_client decides whether a newcomer is accepted and whether a line is sent or dropped; m_state
 * is empty until the first state change arrives.
 */
#include "TelnetRemoteControl.h"

#include <qem-daq/rc/TelnetCommand.h>

#include <QDebug>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

TelnetRemoteControl::TelnetRemoteControl(quint16 port, QObject *parent)
    : TelnetRemoteControl(QHostAddress(QHostAddress::LocalHost), port, parent)
{}

// The queued call finds startListening by name, so it must stay a slot or invokable. It runs once
// the event loop of the object's thread does; until then serverPort() gives 0.
TelnetRemoteControl::TelnetRemoteControl(const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent), m_address(address), m_port(port)
{
    // Posted events move with the object, so this runs in the thread the object is moved to.
    QMetaObject::invokeMethod(this, "startListening", Qt::QueuedConnection);
}

TelnetRemoteControl::~TelnetRemoteControl()
{
    // Cut first, so that nothing the connection emits while it is torn down calls into a
    // half-destroyed object.
    if (m_client)
        m_client->disconnect(this);
}

void TelnetRemoteControl::startListening()
{
    // m_server stays set after a failed listen too, so a repeated call does not try again.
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
    // The port is read back from the server because a requested port of 0 lets the system choose
    // one. The release store pairs with the acquire load in serverPort(), which other threads may
    // call.
    m_listeningPort.storeRelease(m_server->serverPort());
    qInfo().noquote() << QStringLiteral("Text remote control: listening on %1 port %2")
                             .arg(m_server->serverAddress().toString())
                             .arg(m_server->serverPort());
}

void TelnetRemoteControl::onNewConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained
    // until it gives null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // An earlier client that has just closed is let go first (its lines
        // and its loss handled as usual), not held against the next one.
        if (m_client)
            m_client->endIfClosedByClient();
        // Tested again because ending the earlier client can run onClientDisconnected(), which
        // clears m_client.
        if (m_client) {
            qWarning().noquote() << QStringLiteral("Text remote control: refused %1 (a client is connected)")
                                        .arg(socket->peerAddress().toString());
            LineConnection::refuse(socket, QByteArrayLiteral("warn Another client is connected\n"));
            continue;
        }
        m_client = new LineConnection(socket, m_limits, this);
        connect(m_client, &LineConnection::lineReceived, this, &TelnetRemoteControl::handleLine);
        connect(m_client, &LineConnection::faultFound, this, &TelnetRemoteControl::onClientFault);
        connect(m_client, &LineConnection::disconnected, this, &TelnetRemoteControl::onClientDisconnected);
        // The newcomer is sent nothing here: it learns the state by asking with "state" or at the
        // next change.
        qInfo().noquote() << QStringLiteral("Text remote control: client %1 connected").arg(socket->peerAddress().toString());
    }
}

// Needs a client, as the pointer is used untested. Disconnecting before clearing keeps late
// signals of the old connection from being taken for those of its successor.
void TelnetRemoteControl::forgetClient()
{
    m_client->disconnect(this);
    m_client = nullptr;
}

void TelnetRemoteControl::onClientDisconnected()
{
    if (!m_client)
        return;
    qInfo().noquote() << QStringLiteral("Text remote control: client disconnected");
    forgetClient();
}

void TelnetRemoteControl::onClientFault(LineConnection::Fault fault)
{
    const QString text = LineConnection::faultText(fault, m_limits);
    qWarning().noquote() << QStringLiteral("Text remote control: %1; closing the connection").arg(text);
    // A client that leaves its output unread would not take a closing line either, so it is cut
    // off at once; for other faults the reason is sent first.
    if (fault == LineConnection::Fault::OutputNotRead)
        m_client->abort();
    else
        m_client->closeWithLine(QStringLiteral("warn %1; closing\n").arg(text).toUtf8());
    forgetClient();
}

void TelnetRemoteControl::handleLine(const QByteArray &line)
{
    const TelnetCommand command = parseTelnetLine(line);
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

// While no state is known yet, no warning is sent.
void TelnetRemoteControl::warnUnlessState(FsmState expected)
{
    // The request is passed on all the same: the core decides, the client sees the state lines.
    if (m_state && *m_state != expected)
        sendWarn(QStringLiteral("Application isn't in '%1' state (curState='%2')")
                     .arg(fsmStateToString(expected), fsmStateToString(*m_state)));
}

// An override can call this for the keys it does not know, so that the client still gets an
// answer.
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

// Writes m_state without a lock, so it must run in the object's thread, as a queued connection
// from another thread ensures. The state is kept even with no client connected, for a later
// "state" command.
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
    // The socket may be used only in the object's own thread. A call from elsewhere posts a copy
    // of the line and returns before it is written; lines from one thread keep their order.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            const_cast<TelnetRemoteControl *>(this), [this, line] { sendLine(line); }, Qt::QueuedConnection);
        return;
    }
    // The line is dropped, not kept for the next client.
    if (!m_client) {
        qDebug().noquote() << QStringLiteral("Text remote control: no client for '%1'").arg(line);
        return;
    }
    // The line end is added here, so callers pass their text without one.
    m_client->write(line.toUtf8() + '\n');
}
