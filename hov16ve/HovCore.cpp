/*
 * Builds the objects of the counter program and ties them together with signal links. The
 * constructor makes the state machine, the config database and the status publisher, subscribes
 * them to the device and config dispatchers, and fills in the signal router before asking it to
 * connect. When a new config arrives, setConfig can drop the companions of boards, while addDevice
 * makes a board with its companion and links it to whichever receivers the router holds at that
 * moment. Board statuses come back through statusUpdated and leave as metrics.
 */
#include "HovCore.h"

#include "HovDevHists.h"
#include "HovDevice.h"
#include "HovDeviceGlobal.h"
#include "HovSignalRouter.h"
#include "HovStatusPublisher.h"
#include "config/HovConfigDispatcher.h"
#include "gui/HovHistModel.h"
#include "gui/HovMainWindow.h"
#include "gui/HovThresholdModel.h"

#include <qem-daq/app/ThreadController.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/device/modules/HovBuildParams.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/discovery/PnpDiscovery.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/models/DravnetStatisticWidget.h>
#include <qem-daq/publish/MetricSender.h>
#include <qem-daq/rc/RunDocument.h>

#include <QDebug>
#include <QVariant>

HovCore::HovCore(QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new DravnetDeviceMgrFsm(this);
    configDb = new ReadoutAppConfigDb(this);
    publisher = new HovStatusPublisher(this);
    // Started by the framework's handlers; entering Running sends the run document, nothing more.
    RunSequence run;
    // The sequence gets the address of the index, not a copy, so a later program selection is seen
    // through it; configDb must therefore live as long as the sequence is in use.
    run.program = &configDb->programConfigIndex;
    run.logsCompletedSteps = false;
    setRunSequence(run);

    // A queued signal copies its arguments through the meta-type system, so these types must be
    // registered by name before one of them crosses a thread boundary, as on the way to the
    // publisher.
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    qRegisterMetaType<HovStatus>("HovStatus");
    qRegisterMetaType<HovDevHists>("HovDevHists");
    qRegisterMetaType<LldpInfoCache>("LldpInfoCache");
    qRegisterMetaType<HovBuildParams>("HovBuildParams");
    qRegisterMetaType<RunDocument>("RunDocument");

    HovConfigDispatcher *dispatcher = HovConfigDispatcher::instance();
    deviceDispatcher->subscribeDevices(fsm);
    dispatcher->subscribeConfig(this);
    dispatcher->subscribeConfig(configDb);
    dispatcher->subscribeCS(this);
    dispatcher->subscribeCS(configDb);
    // With the connect after it, this makes the selector two-way: a choice made on either side
    // reaches the other. A unique connection keeps a repeated connect from delivering the same
    // change twice.
    connect(dispatcher, &BaseConfigDispatcher::switch_to_config, publisher, &HovStatusPublisher::configSelectorChanged,
            Qt::UniqueConnection);
    connect(publisher, &HovStatusPublisher::switch_to_config, dispatcher, &BaseConfigDispatcher::configSelectorChanged,
            Qt::UniqueConnection);
    dispatcher->logConnection(publisher, QStringLiteral("ConfigIndexName"), QStringLiteral("<->"));
    deviceDispatcher->subscribeDevices(dispatcher);

    new ThreadController(publisher, this);

    PnpDiscovery *pnp = PnpDiscovery::instance();
    pnp->setObjectName(QStringLiteral("PnpDiscovery"));
    connect(this, &BaseAppCore::updateProgramDescription, pnp, &PnpDiscovery::updateMyProgramDescription);
    connect(this, &BaseAppCore::closeProgram, pnp, &PnpDiscovery::closeMyProgram, Qt::UniqueConnection);

    LldpDiscovery::instance()->subscribe_internal(deviceDispatcher, {});

    HovSignalRouter *router = HovSignalRouter::instance();
    // addDevice reads core and deviceDispatcher back from the router, so both must be set before
    // the first board is added: with a null core the board's statuses would never reach the
    // metrics, and with a null dispatcher tryConnect would be skipped.
    router->core = this;
    router->setReadoutAppCore(this);
    router->setDeviceMgrFsm(fsm);
    router->deviceDispatcher = deviceDispatcher;
    router->connectAll();
}

HovCore::~HovCore() = default;

BaseFsm *HovCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig HovCore::getBaseAppConfig() const
{
    return config;
}

// The key is not used. Both callbacks work on the devices map: the first tells whether a board has
// a companion, the second removes the entry and with it the map's reference to that companion.
void HovCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // The companions are dropped here, not through removeDevice, which keeps the empty default.
    takeConfig(config, newConfig, RefreshStreamsOnNewSet,
               [this](const DeviceIndex &index) { return devices.contains(index); },
               [this](const DeviceIndex &index) { devices.remove(index); });
}

void HovCore::addDevice(const DeviceIndex &index)
{
    // Steps already made stay made when a later one fails (the map entry too).
    guardDeviceConnect(index, [this, &index] {
        HovSignalRouter *router = HovSignalRouter::instance();
        DeviceDispatcher *boardDispatcher = router->deviceDispatcher;
        HovConfigDispatcher *dispatcher = HovConfigDispatcher::instance();

        auto *board = new HovDevice(index);
        auto *companion = new HovDeviceGlobal(board);
        devices.insert(index, QSharedPointer<HovDeviceGlobal>(companion));

        router->connect_device(companion, board);
        if (boardDispatcher) {
            boardDispatcher->subscribeHostAddressUpdates(board, index);
            boardDispatcher->tryConnect(index);
        }

        // Each receiver is tested before its connect because it may not exist in this setup. A
        // receiver given to the router later is not linked to this board here.
        if (HovCore *core = router->core)
            connect(board, &HovDevice::statusUpdated, core, &HovCore::statusUpdated);
        connect(board, &HovDevice::buildParametersUpdated, dispatcher, &HovConfigDispatcher::setBuildParameters);
        if (HovStatusPublisher *statusPublisher = router->statusPublisher)
            connect(board, &HovDevice::histUpdated, statusPublisher, &HovStatusPublisher::histUpdated);
        // ---- window links: made only with a window (the router's window members are null without one) ----
        if (HovMainWindow *window = router->mainWindow) {
            connect(board, &HovDevice::statusUpdated, window, &HovMainWindow::statusUpdated);
            if (HovThresholdModel *thresholdModel = router->thresholdModel)
                connect(board, &HovDevice::statusUpdated, thresholdModel, &HovThresholdModel::statusUpdated);
            connect(board, &HovDevice::deviceConnectedFw, window, &HovMainWindow::deviceConnected);
            connect(board, &QtVuskDevice::deviceDisconnected, window, &HovMainWindow::deviceDisconnected);
            connect(board, &HovDevice::histUpdated, window, &HovMainWindow::histUpdated);
        }
        if (HovHistModel *histModel = router->histModel)
            connect(board, &HovDevice::cycleStatusUpdated, histModel, &HovHistModel::cycleStatusUpdated);
        if (DravnetStatisticWidget *statisticWidget = router->statisticWidget)
            connect(companion, &DravnetVuskDevGlobal::statsUpdated, statisticWidget, &DravnetStatisticWidget::stat_updated);
        // ---- end of window links ----

        dispatcher->forwardDeviceConfig(board);
    });
}

void HovCore::configSelectorChanged(const ConfigIndexName &conf)
{
    BaseAppCore::configSelectorChanged(conf);
}

void HovCore::sendRunDocument()
{
    // The call needs its qualifier: the version without arguments declared in this class hides the
    // base's version with two.
    ReadoutAppCore::sendRunDocument(config, configDb->programConfigIndex);
}

void HovCore::statusUpdated(const HovStatus &status)
{
    sendMetrics(status);
}

// Sends one record per status, with two numbered fields per gate: two gates give fullGateCnt.0,
// activeGateCnt.0, fullGateCnt.1 and activeGateCnt.1, told apart from other boards by the serial
// tag. False means that the status had no cycle counters and nothing was sent; true means only
// that the record was handed to the sender.
bool HovCore::sendMetrics(const HovStatus &status)
{
    if (!status.cycleStatus)
        return false;
    QMap<QString, QVariant> fields;
    const QVector<HovGateStatus> &gates = status.cycleStatus->gates;
    for (int i = 0; i < gates.size(); ++i) {
        fields.insert(QStringLiteral("fullGateCnt.%1").arg(i), QVariant::fromValue<quint32>(gates.at(i).fullGateCnt));
        fields.insert(QStringLiteral("activeGateCnt.%1").arg(i), QVariant::fromValue<quint32>(gates.at(i).activeGateCnt));
    }
    const QMap<QString, QString> tags{{QStringLiteral("serial"), status.index.getSerialStr()}};
    MetricSender::send(QStringLiteral("daq.hov.counts"), fields, tags);
    return true;
}

void HovCore::onRemoteStatusUpdated(const RemoteControlServerStatus &status)
{
    BaseAppCore::remoteStatusUpdated(status);
    // The stored status must be replaced last. The call gets the previous and the new connection
    // flag, and true followed by false is a lost peer; storing first would make both flags equal
    // and hide the loss.
    stopRunOnLostPeer(remoteStatus.connected, status.connected);
    remoteStatus = status;
}
