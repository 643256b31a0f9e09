#include "WoxKibSignalRouter.h"

#include "WoxKibCore.h"
#include "config/WoxKibConfigDispatcher.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>

WoxKibSignalRouter *WoxKibSignalRouter::instance()
{
    static WoxKibSignalRouter router;
    return &router;
}

WoxKibSignalRouter::WoxKibSignalRouter()
{
    setDeviceIdFilter({woxKibKind});
    configDispatcher = WoxKibConfigDispatcher::instance();
    ReadoutAppSignalRouter::configDispatcher = configDispatcher;
}

WoxKibSignalRouter::~WoxKibSignalRouter() = default;

void WoxKibSignalRouter::connectCore(WoxKibCore *newCore)
{
    core = newCore;
    configDb = newCore->configDb;
    setReadoutAppCore(newCore);
    setDeviceMgrFsm(newCore->fsm);
    connectAll();
}

void WoxKibSignalRouter::forgetCore(const WoxKibCore *oldCore)
{
    if (core != oldCore)
        return;
    core = nullptr;
    configDb = nullptr;
    deviceDispatcher = nullptr;
    remoteControlServer = nullptr;
    deviceMgrFsm = nullptr;
    setReadoutAppCore(nullptr);
}

void WoxKibSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
}

void WoxKibSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
}

void WoxKibSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    if (!core || !remoteControlServer)
        return;
    QObject::connect(remoteControlServer, &RemoteControlServer::startRequest, core, &WoxKibCore::onRemoteStartRequest);
    QObject::connect(remoteControlServer, &RemoteControlServer::stopRequest, core, &WoxKibCore::onRemoteStopRequest);
}

void WoxKibSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    WoxKibConfigDispatcher *dispatcher = configDispatcher;
    if (deviceDispatcher)
        deviceDispatcher->subscribeDevices(dispatcher);
    if (core)
        dispatcher->subscribeConfig(core);
    if (configDb) {
        dispatcher->subscribeConfig(configDb);
        dispatcher->subscribeCS(configDb);
    }
}

void WoxKibSignalRouter::connect_deviceDispatcher() const
{
    ReadoutAppSignalRouter::connect_deviceDispatcher();
}
