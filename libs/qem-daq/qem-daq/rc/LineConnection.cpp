#include "LineConnection.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

LineConnection::LineConnection(QTcpSocket *socket, const Limits &limits, QObject *parent)
    : QObject(parent), m_socket(socket), m_limits(limits), m_framer(limits.maxLineLength)
{
    socket->setParent(this);
    // Qt reads no more from the kernel than this; a longer line is a fault anyway.
    socket->setReadBufferSize(4 * qint64(limits.maxLineLength) + 4096);
    enableKeepAlive(socket);
    // A coarse timer may fire 5 % early: a line finished in time would be refused.
    m_incompleteLine.setSingleShot(true);
    m_incompleteLine.setTimerType(Qt::PreciseTimer);
    connect(&m_incompleteLine, &QTimer::timeout, this, &LineConnection::onIncompleteLineTimeout);
    m_closing.setSingleShot(true);
    m_closing.setInterval(closingTimeoutMs);
    connect(&m_closing, &QTimer::timeout, this, [this] {
        m_socket->abort();
        finish();
    });
    connect(socket, &QTcpSocket::readyRead, this, &LineConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &LineConnection::onDisconnected);
    // Data may have come with the connection; read it once the owner has connected to us.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &LineConnection::onReadyRead, Qt::QueuedConnection);
}

LineConnection::~LineConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
}

QHostAddress LineConnection::peerAddress() const
{
    return m_socket->peerAddress();
}

quint16 LineConnection::peerPort() const
{
    return m_socket->peerPort();
}

void LineConnection::enableKeepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int idle = keepAliveIdleS;
    const int interval = keepAliveIntervalS;
    const int count = keepAliveCount;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

QString LineConnection::faultText(Fault fault, const Limits &limits)
{
    switch (fault) {
    case Fault::LineTooLong:
        return QStringLiteral("Line longer than %1 bytes").arg(limits.maxLineLength);
    case Fault::LineIncomplete:
        return QStringLiteral("Line incomplete for %1 ms").arg(limits.incompleteLineTimeoutMs);
    case Fault::OutputNotRead:
        return QStringLiteral("More than %1 bytes queued for a client that does not read").arg(limits.maxQueuedBytes);
    }
    return QString();
}

void LineConnection::refuse(QTcpSocket *socket, const QByteArray &line)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(line);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void LineConnection::write(const QByteArray &data)
{
    if (m_stopped)
        return;
    if (m_socket->bytesToWrite() + data.size() > m_limits.maxQueuedBytes) {
        stop(Fault::OutputNotRead);
        return;
    }
    m_socket->write(data);
}

void LineConnection::closeWithLine(const QByteArray &line)
{
    close(line);
}

void LineConnection::close(const QByteArray &lastLine)
{
    m_stopped = true;
    m_incompleteLine.stop();
    m_framer.clear();
    QTcpSocket *socket = m_socket;
    socket->disconnect(this);
    // A client that has not taken this much will not take the last line behind it either; what
    // is queued goes with the connection instead of staying for as long as it holds the socket.
    if (socket->bytesToWrite() > closingQueueLimit || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        finish();
        return;
    }
    connect(socket, &QTcpSocket::disconnected, this, &LineConnection::finish);
    // A client may still be sending (the rest of an over-long line): closing with its bytes unread
    // would reset the connection, and a reset may overtake the last line. So what it sends is
    // dropped unread, our end of the connection follows the last line, and the socket closes once
    // the client closes its end (or is cut off after closingTimeoutMs).
    connect(socket, &QTcpSocket::readyRead, this, [socket] { socket->skip(socket->bytesAvailable()); });
    connect(socket, &QTcpSocket::bytesWritten, this, &LineConnection::endOutputOnceWritten);
    if (!lastLine.isEmpty())
        socket->write(lastLine);
    m_closing.start();
    socket->flush();
    endOutputOnceWritten();
    socket->skip(socket->bytesAvailable());
}

void LineConnection::endOutputOnceWritten()
{
    if (m_outputEnded || m_socket->bytesToWrite() > 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_outputEnded = true;
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
}

void LineConnection::abort()
{
    m_stopped = true;
    m_incompleteLine.stop();
    m_socket->disconnect(this);
    m_socket->abort();
    finish();
}

void LineConnection::finish()
{
    deleteLater();
}

bool LineConnection::endIfClosedByClient()
{
    if (m_stopped)
        return true;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0 || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    pollfd entry{int(fd), POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
        return false;
    // What it sent before it closed, then its end, as the event loop would have read them.
    while (!m_stopped && m_socket->waitForReadyRead(0)) {
    }
    if (m_stopped)
        return true;
    // The socket still holds output for it: that goes out (or not) under the closing limits.
    m_stopped = true;
    emit disconnected();
    close(QByteArray());
    return true;
}

void LineConnection::stop(Fault fault)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_incompleteLine.stop();
    m_framer.clear();
    emit faultFound(fault);
}

void LineConnection::onIncompleteLineTimeout()
{
    // Bytes that came in time but were not read yet count: read them first.
    m_socket->waitForReadyRead(0);
    if (m_stopped || m_framer.pendingSize() == 0 || !m_lineStarted.isValid())
        return;
    const qint64 left = m_limits.incompleteLineTimeoutMs - m_lineStarted.elapsed();
    if (left > 0) {
        m_incompleteLine.start(int(left));
        return;
    }
    stop(Fault::LineIncomplete);
}

void LineConnection::onDisconnected()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_incompleteLine.stop();
    m_socket->disconnect(this);
    emit disconnected();
    deleteLater();
}

void LineConnection::onReadyRead()
{
    bool lineEnded = false;
    // A receiver of a line may end the connection: the framer asks before each line.
    const auto receive = [this, &lineEnded](const QByteArray &line) {
        if (m_stopped)
            return false;
        lineEnded = true;
        emit lineReceived(line);
        return !m_stopped;
    };
    while (!m_stopped && m_socket->bytesAvailable() > 0) {
        if (m_framer.append(m_socket->readAll(), receive) == LineFramer::Outcome::LineTooLong) {
            stop(Fault::LineTooLong);
            return;
        }
    }
    if (m_stopped)
        return;
    // The time of an incomplete line runs from its first byte, however slowly the rest comes.
    if (m_framer.pendingSize() == 0) {
        m_incompleteLine.stop();
        m_lineStarted.invalidate();
    } else if (lineEnded || !m_lineStarted.isValid()) {
        m_lineStarted.start();
        m_incompleteLine.start(m_limits.incompleteLineTimeoutMs);
    }
}
