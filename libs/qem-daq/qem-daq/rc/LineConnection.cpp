#include "LineConnection.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// The length of a line's text, not counting a final "\r" that may be the start of "\r\n".
int textLength(const char *data, int size)
{
    return size > 0 && data[size - 1] == '\r' ? size - 1 : size;
}

} // namespace

LineConnection::LineConnection(QTcpSocket *socket, const Limits &limits, QObject *parent)
    : QObject(parent), m_socket(socket), m_limits(limits)
{
    socket->setParent(this);
    // Qt reads no more from the kernel than this; a longer line is a fault anyway.
    socket->setReadBufferSize(4 * qint64(limits.maxLineLength) + 4096);
    enableKeepAlive(socket);
    m_incompleteLine.setSingleShot(true);
    m_incompleteLine.setInterval(limits.incompleteLineTimeoutMs);
    connect(&m_incompleteLine, &QTimer::timeout, this, [this] { stop(Fault::LineIncomplete); });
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
    m_stopped = true;
    m_incompleteLine.stop();
    QTcpSocket *socket = m_socket;
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, this, &LineConnection::finish);
    socket->write(line);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        finish();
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

void LineConnection::stop(Fault fault)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_incompleteLine.stop();
    m_buffer.clear();
    emit faultFound(fault);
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
    // A receiver of a line may end the connection: check before each line.
    while (!m_stopped && m_socket->bytesAvailable() > 0) {
        m_buffer.append(m_socket->readAll());
        int start = 0;
        while (!m_stopped) {
            const int end = m_buffer.indexOf('\n', start);
            if (end < 0)
                break;
            const int length = textLength(m_buffer.constData() + start, end - start);
            const int from = start;
            start = end + 1;
            lineEnded = true;
            if (length > m_limits.maxLineLength) {
                stop(Fault::LineTooLong);
                return;
            }
            emit lineReceived(m_buffer.mid(from, length));
        }
        if (m_stopped)
            return;
        m_buffer.remove(0, start);
        if (textLength(m_buffer.constData(), m_buffer.size()) > m_limits.maxLineLength) {
            stop(Fault::LineTooLong);
            return;
        }
    }
    if (m_stopped)
        return;
    // The time of an incomplete line runs from its first byte, however slowly the rest comes.
    if (m_buffer.isEmpty())
        m_incompleteLine.stop();
    else if (lineEnded || !m_incompleteLine.isActive())
        m_incompleteLine.start();
}
