/*
 * Exchanges JSON objects, one per line, with a program's run-control server. Incoming bytes
 * collect in a buffer, complete lines become objects in a list, and every wait goes through
 * waitFor(), which moves a shared cursor along that list. Waits therefore have to be made in the
 * order the messages are expected.
 */
#include "RcTestClient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

bool RcTestClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(timeoutMs);
}

void RcTestClient::send(const QJsonObject &message)
{
    // Compact JSON has no raw line breaks, so the added one marks the end of the message.
    m_socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
}

void RcTestClient::sendStart(const QString &runIndex, qint64 runNumber)
{
    send({{QStringLiteral("cmd"), QStringLiteral("start")}, {QStringLiteral("runIndex"), runIndex},
          {QStringLiteral("runNumber"), runNumber}});
}

void RcTestClient::sendStop(const QString &runIndex, qint64 runNumber)
{
    send({{QStringLiteral("cmd"), QStringLiteral("stop")}, {QStringLiteral("runIndex"), runIndex},
          {QStringLiteral("runNumber"), runNumber}});
}

// An unfinished line stays in the buffer for the next call: after {"a":1}, a line break and {"b"
// one object is stored and {"b" remains. Lines that are not JSON objects are dropped.
void RcTestClient::readLines()
{
    m_buffer += m_socket.readAll();
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_received.append(doc.object());
    }
}

// An empty object means the time ran out or the connection closed. Lines are read before the time
// is checked, so even a timeout of 0 sees what has already arrived.
QJsonObject RcTestClient::waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        readLines();
        // The cursor passes rejected messages as well as the match: with A, B, C received, a wait
        // for B leaves it at C, and a later wait for A does not find the old one.
        for (; m_matched < m_received.size(); ++m_matched) {
            if (match(m_received.at(m_matched)))
                return m_received.at(m_matched++);
        }
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || m_socket.state() != QAbstractSocket::ConnectedState)
            return {};
        QSignalSpy spy(&m_socket, &QTcpSocket::readyRead);
        // Short slices let the loop notice a closed connection without using up the whole timeout.
        spy.wait(qMin(left, 200));
    }
}

QJsonObject RcTestClient::waitForEvent(const QString &event, int timeoutMs)
{
    return waitFor([&](const QJsonObject &o) { return o.value(QStringLiteral("event")).toString() == event; }, timeoutMs);
}

bool RcTestClient::waitForState(const QString &name, int timeoutMs)
{
    return !waitFor(
                [&](const QJsonObject &o) {
                    return o.value(QStringLiteral("event")).toString() == QLatin1String("state")
                        && o.value(QStringLiteral("state")).toString() == name;
                },
                timeoutMs)
                .isEmpty();
}

// Both waits share one time limit: a reply after 1500 ms of 20000 leaves 18500 for the state
// event.
bool RcTestClient::pollStatusState(const QString &name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    const QJsonObject reply = waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("reply")).toString() == QLatin1String("status"); },
        timeoutMs);
    if (reply.isEmpty())
        return false;
    if (reply.value(QStringLiteral("state")).toString() == name)
        return true;
    // The program tells its peer every state it enters, in order with its replies: a state it
    // reaches after the reply comes as an event.
    return waitForState(name, qMax(0, timeoutMs - int(timer.elapsed())));
}
