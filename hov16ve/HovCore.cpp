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
#include <qem-daq/config/ClientIndex.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/device/modules/HovBuildParams.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/discovery/PnpDiscovery.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/DravnetStatisticWidget.h>
#include <qem-daq/publish/MetricSender.h>
#include <qem-daq/rc/RunDocument.h>

#include <QDebug>
#include <QJsonObject>
#include <QVariant>

#include <exception>

HovCore::HovCore(QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new DravnetDeviceMgrFsm(this);
    configDb = new ReadoutAppConfigDb(this);
    publisher = new HovStatusPublisher(this);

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

void HovCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    const QSet<DeviceIndex> oldEnabled = config.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> newEnabled = newConfig.getDeviceIndexEnabledMap().getEnabled();
    config = newConfig;

    for (const DeviceIndex &index : oldEnabled)
        if (!newEnabled.contains(index))
            devices.remove(index);
    for (const DeviceIndex &index : newEnabled)
        if (!oldEnabled.contains(index) && !devices.contains(index))
            addDevice(index);

    allowRemoteControl(config.allowRemoteControl);
    if (oldEnabled != newEnabled)
        updateDravnetInterfaces();
}

void HovCore::addDevice(const DeviceIndex &index)
{
    try {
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
    } catch (const std::exception &e) {
        qCritical().noquote() << QStringLiteral("[%1] Error on connect to device: %2")
                                     .arg(index.getDeviceIdName(), QString::fromLocal8Bit(e.what()));
    }
}

void HovCore::configSelectorChanged(const ConfigIndexName &conf)
{
    BaseAppCore::configSelectorChanged(conf);
}

void HovCore::onFsmStateChange(const FsmState &state, const FsmState &oldState)
{
    ReadoutAppCore::onFsmStateChange(state, oldState);
    if (state == FsmState::Running)
        sendRunDocument();
}

void HovCore::sendRunDocument()
{
    const QJsonObject json = QVariant::fromValue(config).value<QJsonObject>();
    const ProgramConfigIndex &programConfig = configDb->programConfigIndex;
    const ClientIndex client(programConfig.programType, programConfig.configIndexName.programIndex);
    sendRunDocumentToRc(RunDocument(runId, client, json));
}

void HovCore::statusUpdated(const HovStatus &status)
{
    sendMetrics(status);
}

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
    if (!status.connected && remoteStatus.connected) {
        qWarning().noquote() << QStringLiteral("Remote control disconnected.");
        const FsmState state = fsm->getState();
        if (state != FsmState::Ready) {
            qCritical().noquote() << QStringLiteral("Stopping current run");
            fsm->setRequestState(state == FsmState::Running ? FsmState::Stopping : FsmState::Error);
        }
    }
    remoteStatus = status;
}
