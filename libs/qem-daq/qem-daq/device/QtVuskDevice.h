#pragma once
// A board object's link to its board: it connects once it knows the board's host address, keeps
// the connection (reconnecting when the board comes back), gives register and memory access and
// hands on the board's data stream. A connection always completes later, never inside the call
// that asked for it.

#include "RegOp.h"
#include "sdb_t.h"

#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <functional>

class BusTransport;
class QThread;

class QtVuskDevice : public QObject
{
    Q_OBJECT
public:
    explicit QtVuskDevice(const DeviceIndex &index, QObject *parent = nullptr);
    ~QtVuskDevice() override;

    DeviceIndex getDeviceIndex() const { return index; }
    DeviceId getDeviceId() const { return index.deviceId; }
    // "<kind name>-<serial>"
    QString getIdent() const;
    // "<major>.<minor> <build>" from the self-description; empty before the first connection.
    QString getFirmwareVersionStr() const;
    bool isConnected() const { return m_connected; }
    QHostAddress getHostAddress() const { return m_hostAddress; }
    // The self-description read at the latest connection.
    const sdb_t &getSdb() const { return m_sdb; }

    // Absolute word addresses; false (nothing done) when not connected.
    bool regOpExec(tarnu::RegOpVector &ops);
    // count 32-bit words from word address address of the board's memory.
    bool memReadBlk(quint32 address, quint32 count, QVector<quint32> *words);

    // Time between connection attempts while the board is away (default 1000 ms).
    void setReconnectInterval(int ms);
    int reconnectInterval() const { return m_reconnectTimer.interval(); }

    // Runs long register work (a calibration) on the board's own thread, so that the event loop of
    // the board object's thread never waits for it; `done` runs afterwards on the board object's
    // thread. Register batches of both threads take turns; a reconnection waits for the job's end.
    // False, and nothing runs, while another job runs.
    bool runBusJob(std::function<void()> job, std::function<void()> done);
    bool isBusJobRunning() const { return m_busJobRunning; }

public slots:
    // Other indexes are ignored; the same address to a connected board does nothing.
    void setHostAddress(const DeviceIndex &index, const QHostAddress &address, int port);
    // Drops the connection and the address: no reconnection until a new address comes.
    void disconnectDevice();

signals:
    void deviceConnected(const DeviceIndex &index) const;
    void deviceDisconnected(const DeviceIndex &index) const;
    void statusUpdated(const ModularDeviceStatus &status) const;
    // One block of the board's data stream, as received.
    void dataBlockReceived(const QByteArray &block) const;

protected:
    // The link is up (called from the event loop); the board base runs its connection sequence.
    virtual void connectionEstablished() {}
    // The link went down while connected; called before deviceDisconnected is emitted.
    virtual void connectionLost() {}
    // Blocks until a running bus job has ended; a derived destructor calls it before its members go.
    void waitForBusJob();
    // A bus job ended and its `done` ran: what waited for it goes on.
    virtual void busJobFinished() {}

    const DeviceIndex index;

private:
    void scheduleAttempt();
    void attemptConnection();
    void requestLinkLost();
    void handleLinkLost();
    void closeTransport();

    QHostAddress m_hostAddress;
    int m_port = 0;
    bool m_connected = false;
    bool m_attemptPending = false;
    quint64 m_connectionSerial = 0;
    QPointer<BusTransport> m_transport;
    sdb_t m_sdb;
    QTimer m_reconnectTimer;
    // Guards the transport and the connection flag against the bus thread.
    mutable QMutex m_busMutex;
    QThread *m_busThread = nullptr;
    QObject *m_busWorker = nullptr; // lives in m_busThread
    bool m_busJobRunning = false;
};
