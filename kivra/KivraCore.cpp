/*
 * Turns operator commands and run-control requests into state machine requests, and hands the
 * resulting work on as signals. Local and remote starts set startEvNum, remote ones also runId,
 * before asking for a run start; the before and begin overrides then emit the held values. Stops,
 * changes of the peer's connection and run errors are judged by the current state. A channel count
 * reported by a board can replace the configured one.
 */
#include "KivraCore.h"

#include "TarvelDeviceManager.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/KivraSystemFsm.h>

#include <QDebug>

#include <atomic>

Q_LOGGING_CATEGORY(lcAppCore, "qem.appcore")

namespace {

// The stop event number is not used yet; the first stop that carries one says so, once per process.
std::atomic_bool stopEventNumberWarned{false};

bool isIdle(FsmState state)
{
    return state == FsmState::Error || state == FsmState::Ready;
}

} // namespace

KivraCore::KivraCore(QObject *parent) : ReadoutAppCore(parent)
{
    configDb = new ReadoutAppConfigDb(this);
    deviceManager = new TarvelDeviceManager();
    fsm = new KivraSystemFsm(this);
    fsm->setObjectName(QStringLiteral("KivraSystemFsm"));

    setRunSequence({FsmState::Starting, &appConfig, &configDb->programConfigIndex, ErrorEndsRun::WhenConfigRuns, &calKey});
}

KivraCore::~KivraCore() = default;

BaseFsm *KivraCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig KivraCore::getBaseAppConfig() const
{
    return appConfig;
}

// ---- configuration and boards ----

void KivraCore::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == appConfig)
        return;
    // Compared before the assignment below, which would make both maps equal.
    const bool devicesChanged = newConfig.getDeviceIndexEnabledMap() != appConfig.getDeviceIndexEnabledMap();
    appConfig = newConfig;
    configKey = key;
    // Requests of the peer are refused while the configuration forbids remote control.
    allowRemoteControl(appConfig.allowRemoteControl);
    if (devicesChanged)
        updateDravnetInterfaces();
}

void KivraCore::setDeserializersControlBuildParams(const DeviceIndex &index, const DeserializersControlBuildParams &bp)
{
    const auto it = appConfig.deviceConfigs.find(index);
    if (it == appConfig.deviceConfigs.end())
        return;
    // For example, 8 chips of 8 channels give 64. An equal count returns below, so configChanged
    // goes out only for a real change.
    const quint32 count = quint32(bp.adcChips) * quint32(bp.chPerChip);
    if (count == it->ovikCoreConfig.nCh)
        return;
    it->ovikCoreConfig.setNCh(int(count));
    emit configChanged(appConfig);
}

void KivraCore::setAdcDeviceStatus(const AdcStatus &status)
{
    if (!appConfig.deviceConfigs.contains(status.index))
        return;
    setStatus(status);
    setDeviceStatus(status);
}

// ---- runs ----

void KivraCore::performLocalStart()
{
    // Clears a number left by an earlier remote start, which beforeRunStart() would otherwise pass
    // on.
    startEvNum = QVariant();
    requestRunStart();
}

void KivraCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void KivraCore::performCalibrate()
{
    requestState(FsmState::Calibrating);
}

void KivraCore::requestAdcSerDesCalibration(bool hardMode, const QString &dir)
{
    requestSerDesCalibration(hardMode, dir, serDesHardMode, serDesResDir);
}

void KivraCore::onRemoteStartRequest(const RcRunId &request, const QVariant &start_event_number)
{
    qCInfo(lcAppCore).noquote() << QStringLiteral("Got remote request to start %1; runStartEvNum: %2")
                                       .arg(request.toString(), start_event_number.toString());
    startEvNum = start_event_number;
    // Within one run index the number may repeat but not fall: with run 7 held, a request for 5
    // gets a warning and no start, while 7 or 8 passes this test.
    if (request.runIndex == runId.runIndex && request.runNumber < runId.runNumber) {
        sendRunWarning(runId, QStringLiteral("Previous runNumber(%1) is greater that remote control runNumber(%2)")
                                  .arg(runId.runNumber)
                                  .arg(request.runNumber));
        return;
    }
    // Checked with the held runId; the request's identity replaces it only once the check has
    // passed.
    if (!checkRunStateForPeer(FsmState::Ready, runId))
        return;
    runId = request;
    requestRunStart();
}

// A stop that names another run is logged but still acted on. In Running it leads to Stopping; in
// another busy state, such as Starting, it leads to Error; in Ready or Error no state is
// requested.
void KivraCore::onRemoteStopRequest(const RcRunId &request, const QVariant &stop_event_number)
{
    // The validity test comes first, so a stop without a number does not use up the single
    // warning; exchange() lets just one caller see false.
    if (stop_event_number.isValid() && !stopEventNumberWarned.exchange(true))
        qCWarning(lcAppCore).noquote() << QStringLiteral("Stopping with 'stop_event_number' should be fixed");
    if (request.runIndex != runId.runIndex)
        qCWarning(lcAppCore).noquote()
            << QStringLiteral("Got stop request with wrong run index: runIndex (%1); remote control runIndex (%2)")
                   .arg(runId.runIndex, request.runIndex);
    else if (request.runNumber != runId.runNumber)
        qCWarning(lcAppCore).noquote()
            << QStringLiteral("Got stop of unknown run: runNumber (%1); remote control runNumber (%2)")
                   .arg(runId.runNumber)
                   .arg(request.runNumber);

    if (checkRunStateForPeer(FsmState::Running, runId)) {
        requestState(FsmState::Stopping);
        return;
    }
    if (!isIdle(currentState()))
        requestState(FsmState::Error);
}

void KivraCore::remoteStatusUpdated(const RemoteControlServerStatus &status)
{
    // Read before the base handles the status, so that the comparison shows whether the connection
    // changed, in either direction.
    const bool wasConnected = remoteConnected;
    ReadoutAppCore::remoteStatusUpdated(status);
    if (remoteConnected == wasConnected || isIdle(currentState()))
        return;
    qCWarning(lcAppCore).noquote() << QStringLiteral("RemoteControlServer change connection state: break any work (fsm -> Error)");
    requestState(FsmState::Error);
}

void KivraCore::runError(const QString &text)
{
    // An error is reported only for a run in progress, and only while the configuration allows
    // remote control; the state is left as it is.
    const FsmState current = currentState();
    if (current != FsmState::Starting && current != FsmState::Running && current != FsmState::Stopping)
        return;
    if (appConfig.allowRemoteControl)
        sendRunError(runId, text);
}

void KivraCore::beforeRunStart()
{
    emit preRunReset(startEvNum, runId);
}

void KivraCore::beginCalibration(const ConfigKey &key)
{
    emit startCalibration(key);
}

void KivraCore::beginSerDesCalibration(const ConfigKey &key)
{
    emit startAdcSrdDesCalibration(key, serDesHardMode, serDesResDir);
}
