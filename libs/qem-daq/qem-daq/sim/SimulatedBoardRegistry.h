#pragma once
// The simulated boards of the process, by index. Discovery announces the online ones at their host
// address; board objects reach them through openTransport.

#include <lib-common/DeviceIndex.h>

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class BusTransport;
class SimulatedBoard;

class SimulatedBoardRegistry : public QObject
{
    Q_OBJECT
public:
    static SimulatedBoardRegistry &instance();

    QList<DeviceIndex> indexes() const;
    QList<SimulatedBoard *> boards() const;
    SimulatedBoard *board(const DeviceIndex &index) const;

    // Takes ownership; a board already registered under the same index is replaced (and deleted).
    void add(SimulatedBoard *board);
    void remove(const DeviceIndex &index);
    void clear();

    // A transport to the board when it is registered, online and the address is a loopback one;
    // null otherwise. The caller owns it.
    BusTransport *openTransport(const DeviceIndex &index, const QHostAddress &address) const;

signals:
    void boardAdded(const DeviceIndex &index);
    void boardRemoved(const DeviceIndex &index);
    void boardOnlineChanged(const DeviceIndex &index, bool online);

private:
    SimulatedBoardRegistry();
    ~SimulatedBoardRegistry() override;

    QMap<DeviceIndex, QPointer<SimulatedBoard>> m_boards;
    bool m_watchingApp = false;
};
