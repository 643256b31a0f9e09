#include "OvikSignalRouter.h"

#include "OvikCore.h"
#include "OvikMainWindow.h"
#include "OvikWindowWiring.h"
#include "OvikTelnetRemoteControl.h"
#include "config/OvikConfigDispatcher.h"

#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>

OvikSignalRouter *OvikSignalRouter::instance()
{
    static OvikSignalRouter router;
    return &router;
}

QSet<DeviceId> OvikSignalRouter::boardKinds()
{
    return {0xD3, 0xE2, 0xD0, 0xD6};
}

OvikSignalRouter::OvikSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    configDispatcher = OvikConfigDispatcher::instance();
}

OvikSignalRouter::~OvikSignalRouter() = default;

void OvikSignalRouter::connectAll() const
{
    // The stores hand over what they loaded from the event loop, once all of the wiring below is
    // done; queued first, so the stored configuration arrives before the boards that discovery
    // finds meanwhile join it (they would otherwise be dropped by it and join again later).
    if (ReadoutAppConfigDb *db = configDb)
        db->scheduleFirstDelivery();
    if (CalConfigDb *db = calConfigDb)
        db->scheduleFirstDelivery();
    ReadoutAppSignalRouter::connectAll();
    connectTelnetRemoteControl();
}

void OvikSignalRouter::connectTelnetRemoteControl() const
{
    OvikTelnetRemoteControl *telnet = telnetRc;
    if (!telnet)
        return;
    // The text port lives in a thread of its own: all of these are queued.
    if (DeviceMgrFsm *fsm = deviceMgrFsm)
        QObject::connect(fsm, &BaseFsm::stateChanged, telnet, &TelnetRemoteControl::onFsmStateChange);
    if (OvikCore *ovikCore = core) {
        QObject::connect(telnet, &TelnetRemoteControl::startRun, ovikCore, &OvikCore::startTelnetRun);
        QObject::connect(telnet, &TelnetRemoteControl::stopRun, ovikCore, &OvikCore::performLocalStop);
        QObject::connect(ovikCore, &OvikCore::timedRunFinished, telnet, &TelnetRemoteControl::timedRunFinished);
    }
    if (BaseConfigDispatcher *dispatcher = configDispatcher) {
        // Applied in the dispatcher's thread to the configuration committed last, so a parameter
        // never carries back settings (run flags) that changed while it was on its way.
        QObject::connect(telnet, &OvikTelnetRemoteControl::paramChanged, dispatcher,
                         [dispatcher](const OvikTelnetParam &param) {
                             BaseDeviceAppConfig config = dispatcher->getAppConfigCache();
                             applyOvikTelnetParam(config, param);
                             dispatcher->setConfig(config);
                         });
        dispatcher->logConnection(telnet, QStringLiteral("AppConfig"), QStringLiteral("->"));
    }
}

void OvikSignalRouter::connect_Core() const
{
    ReadoutAppSignalRouter::connect_Core();
    OvikCore *ovikCore = core;
    if (!ovikCore || !ovikCore->runLogicController)
        return;
    QObject::connect(ovikCore->runLogicController, &RunLogicController::runLogicStatusChanged, ovikCore,
                     &OvikCore::setRunLogicStatus);
}

void OvikSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
    if (!deviceMgrFsm || !mainWindow)
        return;
    // The window follows the run state.
    connectOvikWindowToFsm(mainWindow, deviceMgrFsm);
}

void OvikSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    if (!core || !mainWindow)
        return;
    // Start/Stop, the run-logic widget's controller, the deserializer calibration dialog and the
    // calibration dialog's start, once per process.
    connectOvikWindowToCore(mainWindow, core);
}

void OvikSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    RemoteControlServer *server = remoteControlServer;
    if (!server)
        return;
    if (OvikCore *ovikCore = core) {
        QObject::connect(server, &RemoteControlServer::startRequest, ovikCore, &OvikCore::remoteStartRequest);
        QObject::connect(server, &RemoteControlServer::stopRequest, ovikCore, &OvikCore::remoteStopRequest);
    }
    if (mainWindow) {
        // The window shows whether a peer is in charge.
        connectOvikWindowToRemoteControl(mainWindow, server);
    }
}

void OvikSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    if (OvikCore *ovikCore = core)
        dispatcher->subscribeConfig(ovikCore);
    if (mainWindow) {
        // The window's edits and the configurations it shows.
        connectOvikWindowToConfigDispatcher(mainWindow, dispatcher);
    }
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
    if (CalConfigDb *db = calConfigDb) {
        QObject::connect(dispatcher, &OvikConfigDispatcher::calConfigChanged, db, &CalConfigDb::setCalConfig,
                         Qt::UniqueConnection);
        QObject::connect(db, &CalConfigDb::calConfigChanged, dispatcher, &OvikConfigDispatcher::setCalConfig,
                         Qt::UniqueConnection);
        dispatcher->logConnection(db, QStringLiteral("CalConfig"), QStringLiteral("<->"));
    }
}

void OvikSignalRouter::connect_deviceDispatcher() const
{
    ReadoutAppSignalRouter::connect_deviceDispatcher();
    DeviceDispatcher *devices = deviceDispatcher;
    if (!devices)
        return;
    if (mainWindow) {
        // The window's board list and its discovery dialog.
        connectOvikWindowToDeviceDispatcher(mainWindow, devices);
    }
    if (BaseConfigDispatcher *dispatcher = configDispatcher) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::deviceListChanged, devices, &DeviceDispatcher::setDeviceList,
                         Qt::UniqueConnection);
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, dispatcher, &BaseConfigDispatcher::setDeviceList,
                         Qt::UniqueConnection);
        devices->logConnection(dispatcher, QStringLiteral("DeviceList"), QStringLiteral("<->"));
    }
}
