#pragma once
// Counts the board objects' attempts to reach their simulated boards while it lives: an attempt
// that finds its board away emits nothing, and this count is what a test can wait for instead.

#include <qem-daq/device/BusTransportOpener.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QAtomicInt>

class ConnectionAttempts
{
public:
    ConnectionAttempts()
    {
        counter().storeRelaxed(0);
        setBusTransportOpener(&counted);
    }
    ~ConnectionAttempts() { setBusTransportOpener(&simulated); }
    ConnectionAttempts(const ConnectionAttempts &) = delete;
    ConnectionAttempts &operator=(const ConnectionAttempts &) = delete;

    int count() const { return counter().loadRelaxed(); }

private:
    static QAtomicInt &counter()
    {
        static QAtomicInt attempts;
        return attempts;
    }
    static BusTransport *simulated(const DeviceIndex &index, const QHostAddress &address)
    {
        return SimulatedBoardRegistry::instance().openTransport(index, address);
    }
    static BusTransport *counted(const DeviceIndex &index, const QHostAddress &address)
    {
        counter().ref();
        return simulated(index, address);
    }
};
