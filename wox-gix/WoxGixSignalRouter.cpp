#include "WoxGixSignalRouter.h"

#include "WoxGixCore.h"
#include "WoxGixDevice.h"
#include "config/WoxGixConfigDispatcher.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>

WoxGixSignalRouter *WoxGixSignalRouter::instance()
{
    static WoxGixSignalRouter router;
    return &router;
}

WoxGixSignalRouter::WoxGixSignalRouter()
{
    setDeviceIdFilter({WoxGixDevice::Gix16SfpKind, WoxGixDevice::Gix40LvdsKind});
    configDispatcher = WoxGixConfigDispatcher::instance();
    ReadoutAppSignalRouter::configDispatcher = configDispatcher;
}

WoxGixSignalRouter::~WoxGixSignalRouter() = default;

QList<DeviceId> WoxGixSignalRouter::simulationKinds() const
{
    return {WoxGixDevice::Gix40LvdsKind, WoxGixDevice::Gix16SfpKind};
}

void WoxGixSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
}

void WoxGixSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    WoxGixCore *theCore = core;
    if (!readoutAppMainWindow() || !theCore)
        return;
}

void WoxGixSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    WoxGixConfigDispatcher *dispatcher = configDispatcher;
    if (DeviceDispatcher *boards = deviceDispatcher)
        boards->subscribeDevices(dispatcher);
    if (WoxGixCore *theCore = core)
        dispatcher->subscribeConfig(theCore);
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
}
