#pragma once
// Base of the programs' signal routers: the board-kind filter and the connect functions that
// connectAll() runs in a fixed order. Not a QObject: it only makes connections between others.

#include <lib-common/DeviceIndex.h>

#include <QSet>

class DravnetVuskDevGlobal;
class ModularVuskDevice;

class BaseSignalRouter
{
public:
    BaseSignalRouter();
    virtual ~BaseSignalRouter();
    BaseSignalRouter(const BaseSignalRouter &) = delete;
    BaseSignalRouter &operator=(const BaseSignalRouter &) = delete;

    // The board kinds of the program's family; discovery and the board dispatcher keep only these.
    void setDeviceIdFilter(const QSet<DeviceId> &kinds);
    const QSet<DeviceId> &getDeviceIdFilter() const { return deviceIdFilter; }

    // Runs, in this order: connect_Core, connect_FSM, connect_ConfigurationDispatcher,
    // connect_deviceDispatcher, connect_RemoteControlServer, connect_PnpServer,
    // connect_MainWindow, connect_deviceCommander, connect_EvNumChecker.
    virtual void connectAll() const;
    virtual void connect_FSM() const;
    virtual void connect_MainWindow() const;
    virtual void connect_PnpServer() const;
    virtual void connect_RemoteControlServer() const;
    virtual void connect_ConfigurationDispatcher() const;
    virtual void connect_Core() const;
    virtual void connect_device(const DravnetVuskDevGlobal *companion, const ModularVuskDevice *board) const;
    // Nothing overrides it; kept for the routers that expect it in connectAll()'s order.
    virtual void connect_deviceCommander() const;
    virtual void connect_deviceDispatcher() const;
    // Nothing overrides it; kept for the routers that expect it in connectAll()'s order.
    virtual void connect_EvNumChecker() const;

protected:
    QSet<DeviceId> deviceIdFilter;
};
