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
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class BusTransport;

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
};
