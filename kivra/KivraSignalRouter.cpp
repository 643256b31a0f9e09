#include "KivraSignalRouter.h"

#include "KivraCore.h"
#include "KivraWindowWiring.h"
#include "MonitorEventCombiner.h"
#include "TarvelDeviceManager.h"

#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/rc/RemoteControlServer.h>

KivraSignalRouter *KivraSignalRouter::instance()
{
    static KivraSignalRouter router;
    return &router;
}

QSet<DeviceId> KivraSignalRouter::boardKinds()
{
    // The family's list has thirteen entries, 0xB8 twice; the set keeps twelve kinds.
    const QList<DeviceId> kinds{0xBA, 0xC5, 0xD4, 0xD9, 0xDF, 0xDE, 0xCA, 0xBF, 0xB8, 0xB9, 0x89, 0xB6, 0xB8};
    return QSet<DeviceId>(kinds.cbegin(), kinds.cend());
}

KivraSignalRouter::KivraSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    // The configuration widget's run-logic limits end a running run.
    runLogicEndsRuns = true;
}

KivraSignalRouter::~KivraSignalRouter() = default;

void KivraSignalRouter::reset()
{
    core = nullptr;
    mainWindow = nullptr;
    configDb = nullptr;
    deviceManager = nullptr;
    monitorCombiner = nullptr;
    calibrationDialog = nullptr;
    configDispatcher = nullptr;
    remoteControlServer = nullptr;
    deviceMgrFsm = nullptr;
    deviceDispatcher = nullptr;
    discoverDialog = nullptr;
    configurationManager = nullptr;
    setReadoutAppMainWindow(nullptr);
    setReadoutAppCore(nullptr);
}

void KivraSignalRouter::connectAll() const
{
    // The store hands over what it loaded once all of the wiring below is done; queued first, so
    // the stored configuration arrives before the boards that discovery finds meanwhile join it.
    if (ReadoutAppConfigDb *db = configDb)
        db->scheduleFirstDelivery();
    // Unfiltered, before the base would put the board-kind filter between: the device dispatcher
    // keeps the family's kinds itself.
    connectDiscovery();
    ReadoutAppSignalRouter::connectAll();

    TarvelDeviceManager *manager = deviceManager;
    if (manager && core) {
        QObject::connect(manager, &TarvelDeviceManager::deserializersControlBpUpdated, core,
                         &KivraCore::setDeserializersControlBuildParams);
        QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, core, &KivraCore::setAdcDeviceStatus);
    }
    // ---- window links: status and build parameters to the window and its
    // channel-setup form, the calibration dialogs, Start/Stop and the run-logic controller ----
    connectKivraWindowAll(*this);
}

void KivraSignalRouter::connectDiscovery() const
{
    if (deviceDispatcher)
        LldpDiscovery::instance()->subscribe_internal(deviceDispatcher, QSet<DeviceId>());
    // ---- window link: the discovery dialog, subscribed the same way ----
    connectKivraDiscoverDialog(*this);
}

void KivraSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
    if (!deviceMgrFsm || !mainWindow)
        return;
    // ---- window links ----
    connectKivraWindowToFsm(*this);
}

void KivraSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    if (!mainWindow)
        return;
    // ---- window links: the combiner's events and the decoding switch, the
    // configuration widget's run-logic switch ----
    connectKivraMainWindow(*this);
}

void KivraSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    RemoteControlServer *server = remoteControlServer;
    if (!server || !core)
        return;
    QObject::connect(server, &RemoteControlServer::startRequest, core, &KivraCore::onRemoteStartRequest,
                     Qt::UniqueConnection);
    QObject::connect(server, &RemoteControlServer::stopRequest, core, &KivraCore::onRemoteStopRequest,
                     Qt::UniqueConnection);
}

void KivraSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    BaseConfigDispatcher *dispatcher = configDispatcher;
    if (!dispatcher)
        return;
    if (KivraCore *appCore = core) {
        dispatcher->subscribeConfig(appCore);
        dispatcher->subscribeCS(appCore);
    }
    if (auto *manager = qobject_cast<ConfigurationManager *>(configurationManager))
        dispatcher->subscribeCS(manager);
    if (mainWindow) {
        // ---- window links: configuration widget, trigger, FIR, baseline,
        // preamplifier and LEMO multiplexer blocks, channel-setup model ----
        connectKivraWindowToConfigDispatcher(*this);
    }
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
    if (DeviceDispatcher *devices = deviceDispatcher)
        devices->subscribeDevices(dispatcher);
    if (TarvelDeviceManager *manager = deviceManager)
        QObject::connect(dispatcher, &BaseConfigDispatcher::deviceListChanged, manager, &TarvelDeviceManager::setDevices,
                         Qt::UniqueConnection);
    if (MonitorEventCombiner *combiner = monitorCombiner)
        QObject::connect(dispatcher, &BaseConfigDispatcher::deviceListChanged, combiner, &MonitorEventCombiner::setDevices,
                         Qt::UniqueConnection);
    if (calibrationDialog) {
        // ---- window link ----
        connectKivraCalibrationDialogToConfigDispatcher(*this);
    }
}

void KivraSignalRouter::connect_deviceDispatcher() const
{
    ReadoutAppSignalRouter::connect_deviceDispatcher();
    DeviceDispatcher *devices = deviceDispatcher;
    if (!devices)
        return;
    if (TarvelDeviceManager *manager = deviceManager)
        QObject::connect(devices, &DeviceDispatcher::setHostAddress, manager, &TarvelDeviceManager::setHostAddress,
                         Qt::UniqueConnection);
    if (mainWindow) {
        // ---- window links: LEMO multiplexer dialog, trigger widget, channel tree ----
        connectKivraWindowToDeviceDispatcher(*this);
    }
}
