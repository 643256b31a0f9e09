#pragma once
// The text remote control: a line-based text port (loopback unless an address is given) on which
// one client sets run parameters, starts and stops timed runs and follows the program's state.
// It is meant to run in a worker thread (ThreadController): its socket is created in that thread,
// by a queued call that the constructor posts to itself, and everything it exchanges with the rest
// of the program goes through its signals and slots.
//
// A program adds its parameters by overriding setParam().

#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/LineConnection.h>
#include <qem-daq/rc/TelnetBlockedEvents.h>

#include <QAtomicInt>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class QTcpServer;
class QTcpSocket;

class TelnetRemoteControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxLineLength = 4096;

    explicit TelnetRemoteControl(quint16 port, QObject *parent = nullptr);
    TelnetRemoteControl(const QHostAddress &address, quint16 port, QObject *parent = nullptr);
    ~TelnetRemoteControl() override;

    // The port listened on, 0 until listening (or when listening failed). Any thread.
    quint16 serverPort() const { return quint16(m_listeningPort.loadAcquire()); }
    // What one client may do to the port; set before the object is moved to its thread.
    void setClientLimits(const LineConnection::Limits &limits) { m_limits = limits; }

    // Called for every "set KEY VALUE" with the value as text. The base knows no parameter.
    virtual void setParam(const QString &key, const QVariant &value);

signals:
    void startRun();
    void stopRun();

public slots:
    void timedRunFinished(const TelnetBlockedEvents &blockedEvents);
    void onFsmStateChange(const FsmState &state);
    // "warn TEXT" to the client; dropped when none is connected.
    void sendWarn(const QString &text) const;

private slots:
    void startListening();

private:
    void onNewConnection();
    void onClientDisconnected();
    void onClientFault(LineConnection::Fault fault);
    void forgetClient();
    void handleLine(const QByteArray &line);
    void sendLine(const QString &line) const;
    void warnUnlessState(FsmState expected);

    QHostAddress m_address;
    quint16 m_port = 0;
    QAtomicInt m_listeningPort{0};
    QTcpServer *m_server = nullptr;
    QPointer<LineConnection> m_client;
    LineConnection::Limits m_limits{maxLineLength};
    std::optional<FsmState> m_state;
};
