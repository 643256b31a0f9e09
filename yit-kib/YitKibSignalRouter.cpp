#include "YitKibSignalRouter.h"

#include "KibDevice.h"
#include "YitKibCore.h"
#include "config/KibConfigDispatcher.h"

#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>

#include <QMetaMethod>

YitKibSignalRouter &YitKibSignalRouter::instance()
{
    static YitKibSignalRouter router;
    return router;
}

YitKibSignalRouter::YitKibSignalRouter()
{
    setDeviceIdFilter({KibDevice::DeviceKind});
    configDispatcher = KibConfigDispatcher::instance();
}

YitKibSignalRouter::~YitKibSignalRouter() = default;

void YitKibSignalRouter::setCore(YitKibCore *newCore)
{
    remoteControlServer = newCore->remoteControlServer;
    deviceDispatcher = newCore->deviceDispatcher;
    core = newCore;
    configDb = newCore->configDb;
    setReadoutAppCore(newCore);
    setDeviceMgrFsm(newCore->fsm);
}

void YitKibSignalRouter::releaseCore()
{
    core = nullptr;
    configDb = nullptr;
    remoteControlServer = nullptr;
    deviceDispatcher = nullptr;
    setReadoutAppCore(nullptr);
    setDeviceMgrFsm(nullptr);
}

void YitKibSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    RemoteControlServer *server = remoteControlServer;
    YitKibCore *kibCore = core;
    if (!server || !kibCore)
        return;
    QObject::connect(server, &RemoteControlServer::startRequest, kibCore, &YitKibCore::remoteStartRequest);
    QObject::connect(server, &RemoteControlServer::stopRequest, kibCore, &YitKibCore::remoteStopRequest);
    // By meta method, so that the framework's own link to this slot finds it made and adds none.
    const QMetaObject *meta = kibCore->metaObject();
    QObject::connect(server, QMetaMethod::fromSignal(&RemoteControlServer::connectionStatusUpdated), kibCore,
                     meta->method(meta->indexOfSlot("onRemoteStatusUpdated(RemoteControlServerStatus)")));
}

void YitKibSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    KibConfigDispatcher *dispatcher = KibConfigDispatcher::instance();
    if (DeviceDispatcher *devices = deviceDispatcher)
        devices->subscribeDevices(dispatcher);
    if (YitKibCore *kibCore = core) {
        dispatcher->subscribeConfig(kibCore);
        dispatcher->subscribeCS(kibCore);
    }
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
    if (auto *manager = qobject_cast<ConfigurationManager *>(configurationManager))
        dispatcher->subscribeCS(manager);
}

void YitKibSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
}
