#pragma once
// A run-control peer for tests: a real TCP client speaking the newline-delimited JSON protocol.

#include <QJsonObject>
#include <QList>
#include <QTcpSocket>

#include <functional>

class RcTestClient
{
public:
    bool connectTo(quint16 port, int timeoutMs = 5000);
    void send(const QJsonObject &message);
    void sendStart(const QString &runIndex, qint64 runNumber);
    void sendStop(const QString &runIndex, qint64 runNumber);
    // Waits until a received line matches; lines read on the way are kept in received().
    QJsonObject waitFor(const std::function<bool(const QJsonObject &)> &match, int timeoutMs = 10000);
    QJsonObject waitForEvent(const QString &event, int timeoutMs = 10000);
    // Waits for {"event":"state","state":name}.
    bool waitForState(const QString &name, int timeoutMs = 10000);
    // Asks for the status once, then waits for the program to tell state `name` (at once or later).
    bool pollStatusState(const QString &name, int timeoutMs = 20000);
    const QList<QJsonObject> &received() const { return m_received; }
    QTcpSocket &socket() { return m_socket; }

private:
    void readLines();
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<QJsonObject> m_received;
    int m_matched = 0;
};
