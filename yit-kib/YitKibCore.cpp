#include "YitKibCore.h"

#include "KibDevice.h"
#include "KibDeviceGlobal.h"
#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"
#include "gui/RcCountersModel.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibMainWindow.h"

#include <qem-daq/config/ClientIndex.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>

#include <QDebug>
#include <QJsonObject>

#include <exception>
#include <memory>

YitKibCore::YitKibCore(QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new DravnetDeviceMgrFsm(this);
    fsm->setObjectName(QStringLiteral("DravnetDeviceMgrFsm"));
    configDb = new ReadoutAppConfigDb(this);
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
}

YitKibCore::~YitKibCore()
{
    // The router outlives every core; it must not keep wiring to this one.
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    if (router.core == this)
        router.releaseCore();
    devices.clear();
}

BaseFsm *YitKibCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig YitKibCore::getBaseAppConfig() const
{
    return config;
}

FsmState YitKibCore::currentFsmState() const
{
    return fsm->getState();
}

void YitKibCore::requestState(FsmState state)
{
    fsm->setRequestState(state);
}

void YitKibCore::announceProgram()
{
    programDescription.programType = configDb->programConfigIndex.programType;
    programDescription.programIndex = configDb->programConfigIndex.configIndexName.programIndex;
    emit updateProgramDescription(programDescription);
}

// ---- runs ----

void YitKibCore::setRunFlags(bool run)
{
    const auto apply = [](ModularDeviceConfig &board, bool on) {
        board.run = on;
        board.kibCoreConfig.rcTrig.runEn = on ? 1 : 0;
        board.runEn = on ? 1 : 0;
    };
    apply(config.commonConfig, run);
    for (auto it = config.deviceConfigs.begin(); it != config.deviceConfigs.end(); ++it)
        apply(it.value(), run && it.value().enabled);
}

void YitKibCore::performLocalStart()
{
    runId.reset(true);
    startEvNum = QVariant();
    requestState(FsmState::Preparing);
}

void YitKibCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void YitKibCore::remoteStartRequest(const RcRunId &newRunId, const QVariant &evNum)
{
    const FsmState state = currentFsmState();
    if (state != FsmState::Ready) {
        const QString text = wrongStateText(FsmState::Ready, state);
        qWarning().noquote() << text;
        sendRunWarning(newRunId, text);
        return;
    }
    runId = newRunId;
    startEvNum = evNum;
    requestState(FsmState::Preparing);
}

void YitKibCore::remoteStopRequest(const RcRunId &newRunId, const QVariant &)
{
    if (newRunId.runIndex != runId.runIndex)
        qWarning().noquote() << wrongRunIndexText(runId.runIndex, newRunId.runIndex);
    const FsmState state = currentFsmState();
    if (state != FsmState::Running) {
        const QString text = wrongStateText(FsmState::Running, state);
        qWarning().noquote() << text;
        sendRunWarning(newRunId, text);
    }
    requestState(FsmState::Stopping);
}

void YitKibCore::onRemoteStatusUpdated(const RemoteControlServerStatus &status)
{
    if (programDescription.updateProgramInterface(ProgramInterfaceType::RemoteControl, 0, status.auxWord2,
                                                  status.auxFlag, !status.connected, status.hostAddress,
                                                  status.auxWord3))
        emit updateProgramDescription(programDescription);
    if (!status.connected && remoteStatus.connected) {
        qWarning().noquote() << QStringLiteral("Remote control disconnected.");
        const FsmState state = currentFsmState();
        if (state != FsmState::Ready) {
            qCritical().noquote() << QStringLiteral("Stopping current run");
            requestState(state == FsmState::Running ? FsmState::Stopping : FsmState::Error);
        }
    }
    remoteStatus = status;
}

void YitKibCore::onFsmStateChange(const FsmState &state, const FsmState &oldState)
{
    ReadoutAppCore::onFsmStateChange(state, oldState);
    switch (state) {
    case FsmState::Error:
        if (oldState == FsmState::NotReady)
            break;
        startEvNum = QVariant();
        setRunFlags(false);
        emit configChanged(config);
        break;
    case FsmState::Ready:
        if (oldState == FsmState::Stopping || oldState == FsmState::Calibrating
            || oldState == FsmState::AdcSerDesCalibrating)
            qInfo().noquote() << QStringLiteral("%1 completed successfully").arg(fsmStateToString(oldState));
        break;
    case FsmState::Preparing:
        setRunFlags(false);
        emit configChanged(config);
        emit preRunReset(startEvNum);
        requestState(FsmState::Starting);
        break;
    case FsmState::Starting:
        setRunFlags(true);
        emit configChanged(config);
        requestState(FsmState::Running);
        break;
    case FsmState::Running:
        qInfo().noquote() << QStringLiteral("Start completed successfully");
        sendRunDocument();
        break;
    case FsmState::Stopping:
        startEvNum = QVariant();
        setRunFlags(false);
        emit configChanged(config);
        requestState(FsmState::Ready);
        break;
    default:
        break;
    }
}

void YitKibCore::sendRunDocument()
{
    const QJsonObject json = QVariant::fromValue(config).value<QJsonObject>();
    const ProgramConfigIndex &programConfig = configDb->programConfigIndex;
    const ClientIndex client(programConfig.programType, programConfig.configIndexName.programIndex);
    sendRunDocumentToRc(RunDocument(runId, client, json));
}

// ---- configuration and board set ----

void YitKibCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    const QSet<DeviceIndex> oldEnabled = config.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> newEnabled = newConfig.getDeviceIndexEnabledMap().getEnabled();
    config = newConfig;

    followEnabledSet(oldEnabled, newEnabled, [this](const DeviceIndex &index) { return devices.contains(index); });

    programDescription.entries.insert(QStringLiteral("run"), isRun() ? QStringLiteral("true") : QStringLiteral("false"));
    emit updateProgramDescription(programDescription);
    allowRemoteControl(config.allowRemoteControl);
    if (oldEnabled != newEnabled)
        updateDravnetInterfaces();
}

void YitKibCore::addDevice(const DeviceIndex &index)
{
    try {
        std::unique_ptr<KibDevice> made(new KibDevice(index));
        QSharedPointer<KibDeviceGlobal> companion(new KibDeviceGlobal(made.get()));
        made.release(); // the companion owns it from here on
        auto *board = qobject_cast<KibDevice *>(companion->getDevice());
        YitKibSignalRouter &router = YitKibSignalRouter::instance();
        router.connect_device(companion.data(), board);

        connect(board, &KibDevice::statusUpdated, this, &YitKibCore::deviceStatusUpdated);
        connect(board, &KibDevice::statusUpdated, companion.data(), &KibDeviceGlobal::deviceStatusUpdated);
        connect(this, &YitKibCore::preRunReset, board, &KibDevice::preRunReset);
        // ---- window links: made only with a window (the router's window members are null without one) ----
        if (YitKibMainWindow *window = router.mainWindow) {
            connect(board, &QtVuskDevice::statusUpdated, window, &ReadoutAppMainWindow::setStatus);
            connect(board, &KibDevice::statusUpdated, window, &YitKibMainWindow::deviceStatusUpdated);
            connect(window, &YitKibMainWindow::softReset, board, &KibDevice::resetAll);
            connect(window, &YitKibMainWindow::softClear, board, &KibDevice::softClear);
            connect(window, &YitKibMainWindow::dravnet_dump_reset_all, companion.data(), &DravnetVuskDevGlobal::resetDravnet);
        }
        for (const QPointer<RcCountersModel> &model : qAsConst(router.countersModels))
            if (model)
                connect(board, &KibDevice::countersUpdated, model, &RcCountersModel::deviceStatusUpdated);
        if (YitKibDeviceChModel *model = router.chModel)
            connect(board, &KibDevice::countersUpdated, model, &YitKibDeviceChModel::deviceStatusUpdated);
        // ---- end of window links ----

        if (DeviceDispatcher *boardDispatcher = router.deviceDispatcher) {
            boardDispatcher->subscribeHostAddressUpdates(board, index);
            boardDispatcher->tryConnect(index);
        }
        connect(board, &KibDevice::deviceInfoUpdated, KibConfigDispatcher::instance(),
                &KibConfigDispatcher::deviceInfoUpdated);
        devices.insert(index, companion);
    } catch (const std::exception &e) {
        qCritical().noquote() << QStringLiteral("[%1] Error on connect to device: %2")
                                     .arg(index.getDeviceIdName(), QString::fromLocal8Bit(e.what()));
    }
}

void YitKibCore::removeDevice(const DeviceIndex &index)
{
    devices.remove(index);
    // A board no longer in use is no longer a lost board either.
    deviceStatuses.remove(index);
}

void YitKibCore::deviceStatusUpdated(const YitKibStatus &status)
{
    deviceStatuses.insert(status.index, status);
    if (!isRun())
        return;
    const YitKibStatus *lost = status.connected ? nullptr : &status;
    if (!lost)
        for (const YitKibStatus &kept : qAsConst(deviceStatuses))
            if (!kept.connected) {
                lost = &kept;
                break;
            }
    if (lost)
        sendRunError(runId, lost->getDeviceIdent() + QStringLiteral(" disconnected"));
}
