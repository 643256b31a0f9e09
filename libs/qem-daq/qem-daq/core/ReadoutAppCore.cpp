/*
 * Drives a readout program's run by reacting to each state the state machine enters and requesting
 * the next. A run goes through Starting, Running, Stopping and Ready, with Preparing in front when
 * the sequence asks for it. Remote requests, finished run logic, a lost peer and a quit only
 * request a state; the work is done from onFsmStateChange. The run flags live in the configuration
 * the sequence points at: sendRunFlags changes that copy and sends it out, and takeConfig ignores
 * it when it comes back equal.
 */
#include "ReadoutAppCore.h"

#include <qem-daq/core/MetaTypeOnce.h>
#include <qem-daq/core/QuitRequest.h>
#include <qem-daq/config/ClientIndex.h>
#include <qem-daq/config/ProgramConfigIndex.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/fsm/BaseFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>

#include <QDebug>
#include <QTimer>

#include <exception>

ReadoutAppCore::ReadoutAppCore(QObject *parent) : BaseAppCore(parent)
{
    deviceDispatcher = new DeviceDispatcher(this);
    deviceDispatcher->setObjectName(QStringLiteral("DeviceDispatcher"));
    remoteControlServer = new RemoteControlServer(this);
    remoteControlServer->setObjectName(QStringLiteral("RemoteControlServer"));
    runLogicController = new RunLogicController(this);

    // While a quit waits for the run to stop, the held configuration may clear its run flags a
    // little after the state machine reached Ready: look again until both hold.
    m_quitCheck = new QTimer(this);
    m_quitCheck->setInterval(20);
    connect(m_quitCheck, &QTimer::timeout, this, &ReadoutAppCore::finishQuitWhenIdle);
    // With this connection QuitRequest::request() no longer finishes by itself on the first
    // request: it emits requested() and relies on finishQuitWhenIdle() to call finish().
    connect(QuitRequest::instance(), &QuitRequest::requested, this, &ReadoutAppCore::quitAfterRun);
}

ReadoutAppCore::~ReadoutAppCore() = default;

BaseFsm *ReadoutAppCore::getFsm() const
{
    // Only direct children are searched, so a state machine parented deeper is not found. Until
    // one exists this gives null, which currentState() reads as NotReady and requestState()
    // ignores.
    return findChild<BaseFsm *>(QString(), Qt::FindDirectChildrenOnly);
}

bool ReadoutAppCore::isRun() const
{
    // The base getBaseAppConfig() returns a default configuration, so the answer follows the held
    // one only in a program that overrides it.
    return getBaseAppConfig().isRun();
}

void ReadoutAppCore::addDevice(const DeviceIndex &) {}

void ReadoutAppCore::removeDevice(const DeviceIndex &) {}

void ReadoutAppCore::followEnabledSet(const QSet<DeviceIndex> &oldSet, const QSet<DeviceIndex> &newSet,
                                      const std::function<bool(const DeviceIndex &)> &hasDevice,
                                      const std::function<void(const DeviceIndex &)> &drop)
{
    // Removals come before additions. From {A, B} to {B, C}, A is dropped, B is left untouched,
    // and C is added unless hasDevice already knows it.
    for (const DeviceIndex &index : oldSet)
        if (!newSet.contains(index)) {
            if (drop)
                drop(index);
            else
                removeDevice(index);
        }
    for (const DeviceIndex &index : newSet)
        if (!oldSet.contains(index) && !hasDevice(index))
            addDevice(index);
}

void ReadoutAppCore::updateDravnetInterfaces()
{
    // The search is recursive, so companions nested below other children of the core are refreshed
    // too.
    for (DravnetVuskDevGlobal *companion : findChildren<DravnetVuskDevGlobal *>())
        companion->updateDravnetInterfaces();
}

QString ReadoutAppCore::wrongStateText(FsmState expected, FsmState current)
{
    return QStringLiteral("Application isn't in '%1' state (curState='%2')")
        .arg(fsmStateToString(expected), fsmStateToString(current));
}

QString ReadoutAppCore::wrongRunIndexText(const QString &keptRunIndex, const QString &requestRunIndex)
{
    return QStringLiteral("Got stop request with wrong run index: runIndex (%1); remote control runIndex (%2)")
        .arg(keptRunIndex, requestRunIndex);
}

bool ReadoutAppCore::checkRunState(FsmState expected, const RcRunId &id)
{
    const FsmState current = currentState();
    if (current != expected)
        qWarning().noquote() << wrongStateText(expected, current);
    // The peer check reads the state again and sends the warning itself, so only the log line is
    // added here.
    return checkRunStateForPeer(expected, id);
}

bool ReadoutAppCore::checkRunStateForPeer(FsmState expected, const RcRunId &id)
{
    const FsmState current = currentState();
    if (current == expected)
        return true;
    sendRunWarning(id, wrongStateText(expected, current));
    return false;
}

void ReadoutAppCore::checkStopRunIndex(const RcRunId &id) const
{
    if (id.runIndex != runId.runIndex)
        qWarning().noquote() << wrongRunIndexText(runId.runIndex, id.runIndex);
}

FsmState ReadoutAppCore::currentState() const
{
    const BaseFsm *fsm = getFsm();
    return fsm ? fsm->getState() : FsmState::NotReady;
}

void ReadoutAppCore::requestState(FsmState state)
{
    if (BaseFsm *fsm = getFsm())
        fsm->setRequestState(state);
}

void ReadoutAppCore::onFsmStateChange(const FsmState &state, const FsmState &oldState)
{
    switch (state) {
    case FsmState::Error:
        endRunOnError(oldState);
        break;
    case FsmState::Ready:
        logStepCompleted(oldState);
        break;
    case FsmState::Preparing:
        // With firstStep Starting, Preparing is not a step of this sequence, and entering it must
        // not trigger a start.
        if (m_runSequence.firstStep != FsmState::Preparing)
            break;
        prepareRun();
        requestState(FsmState::Starting);
        break;
    case FsmState::Starting:
        startRunStep();
        break;
    case FsmState::Running:
        reportRunStarted();
        break;
    case FsmState::Stopping:
        stopRunStep();
        break;
    case FsmState::Calibrating:
    case FsmState::AdcSerDesCalibrating:
        calibrationStep(state);
        break;
    case FsmState::NotReady:
        break;
    }
}

void ReadoutAppCore::requestRunStart()
{
    requestState(m_runSequence.firstStep);
}

void ReadoutAppCore::prepareRun() {}

void ReadoutAppCore::beforeRunStart() {}

void ReadoutAppCore::reportRunStarted()
{
    if (m_runSequence.logsCompletedSteps)
        qInfo().noquote() << QStringLiteral("Start completed successfully");
    // The flags of runConfig were set in startRunStep(), before Running was requested, so the
    // document carries the configuration with them set. Without a runConfig the program's own copy
    // is sent as it stands.
    if (m_runSequence.program)
        sendRunDocument(m_runSequence.runConfig ? *m_runSequence.runConfig : getBaseAppConfig(),
                        *m_runSequence.program);
}

void ReadoutAppCore::beginCalibration(const ConfigKey &) {}

void ReadoutAppCore::beginSerDesCalibration(const ConfigKey &) {}

void ReadoutAppCore::endRunOnError(const FsmState &oldState)
{
    BaseDeviceAppConfig *held = m_runSequence.runConfig;
    // In this mode the start event number is cleared on every Error, but the flags are sent only
    // if the held configuration still says run, which avoids a needless configChanged.
    if (m_runSequence.errorEndsRun == ErrorEndsRun::WhenConfigRuns) {
        startEvNum = QVariant();
        if (held && held->isRun())
            sendRunFlags(*held, false);
        return;
    }
    // Error entered straight from NotReady is not treated as the end of a run: the event number
    // and the flags stay as they are.
    if (oldState == FsmState::NotReady)
        return;
    startEvNum = QVariant();
    if (held)
        sendRunFlags(*held, false);
}

void ReadoutAppCore::startRunStep()
{
    // The hook runs while the flags are not yet set by this step; they are set and sent before
    // Running is requested, so whoever follows configChanged hears of the run first.
    beforeRunStart();
    if (m_runSequence.runConfig)
        sendRunFlags(*m_runSequence.runConfig, true);
    requestState(FsmState::Running);
}

void ReadoutAppCore::stopRunStep()
{
    startEvNum = QVariant();
    if (m_runSequence.runConfig)
        sendRunFlags(*m_runSequence.runConfig, false);
    requestState(FsmState::Ready);
}

void ReadoutAppCore::calibrationStep(const FsmState &state)
{
    ConfigKey *key = m_runSequence.calibrationKey;
    // Without a key this step does nothing at all, so it does not request Ready either.
    if (!key)
        return;
    // The key is raised before it is handed out, so the state machine and the calibration hook
    // work with the same new key.
    ++*key;
    if (auto *fsm = qobject_cast<AdcDeviceMgrFsm *>(getFsm()))
        fsm->setMainCalKey(*key);
    if (state == FsmState::Calibrating)
        beginCalibration(*key);
    else
        beginSerDesCalibration(*key);
    requestState(FsmState::Ready);
}

void ReadoutAppCore::logStepCompleted(const FsmState &oldState) const
{
    if (!m_runSequence.logsCompletedSteps)
        return;
    if (oldState == FsmState::Stopping || oldState == FsmState::Calibrating || oldState == FsmState::AdcSerDesCalibrating)
        qInfo().noquote() << QStringLiteral("%1 completed successfully").arg(fsmStateToString(oldState));
}

void ReadoutAppCore::setStatus(const ModularDeviceStatus &status)
{
    if (runLogicController)
        runLogicController->setDeviceStatus(status);
}

void ReadoutAppCore::setDeviceStatus(const ModularDeviceStatus &status)
{
    deviceStatuses.insert(status.index, status);
}

void ReadoutAppCore::frameworkStartRequest(const RcRunId &id, const QVariant &)
{
    // Without a state machine the state counts as NotReady, so the start is refused with a warning
    // to the peer. The start event number is not used on this path.
    if (!checkRunStateForPeer(FsmState::Ready, id))
        return;
    runId = id;
    requestRunStart();
}

void ReadoutAppCore::frameworkStopRequest(const RcRunId &id, const QVariant &)
{
    // A wrong run index is only logged; what decides whether the stop is taken is the state check
    // below.
    checkStopRunIndex(id);
    if (!checkRunStateForPeer(FsmState::Running, id))
        return;
    requestState(FsmState::Stopping);
}

bool ReadoutAppCore::isRunActive() const
{
    switch (currentState()) {
    case FsmState::Preparing:
    case FsmState::Starting:
    case FsmState::Running:
    case FsmState::Stopping:
        return true;
    default:
        // Outside the run states the flags decide: Ready with the flags still set counts as
        // active, which keeps a quit waiting until they are cleared.
        return isRun();
    }
}

void ReadoutAppCore::quitAfterRun()
{
    if (m_quitPending)
        return;
    m_quitPending = true;
    m_quitWaiting.start();
    if (isRunActive()) {
        qInfo().noquote() << QStringLiteral("Quit during a run: stopping the run first");
        stopRunForQuit();
    }
    // The timer starts before the first check because that check may finish the quit at once and
    // stop it; the other way round it would go on ticking.
    m_quitCheck->start();
    finishQuitWhenIdle();
}

void ReadoutAppCore::reportDumpWriteFailure(const DeviceIndex &, const QString &text)
{
    sendRunWarning(runId, text);
    emit dataLossWarningChanged(text);
}

void ReadoutAppCore::setRunLogicStatus(const RunLogicMultiStatus &status)
{
    // Later statuses that still report every limit reached are ignored once the machine has left
    // Running.
    if (!status.allFinished() || currentState() != FsmState::Running)
        return;
    qInfo().noquote() << QStringLiteral("Run logic: every limit reached; stopping the run");
    requestState(FsmState::Stopping);
}

void ReadoutAppCore::stopRunForQuit()
{
    switch (currentState()) {
    case FsmState::Preparing:
    case FsmState::Starting:
    case FsmState::Running:
        requestState(FsmState::Stopping);
        break;
    // Stopping is already on its way, and in the other states there is no run step to cut short;
    // the quit then just waits for isRunActive() to turn false.
    default:
        break;
    }
}

void ReadoutAppCore::finishQuitWhenIdle()
{
    if (!m_quitPending)
        return;
    if (isRunActive()) {
        // With a limit of 15000 ms, a check at 14990 ms waits on, and one at 15010 ms logs the
        // failure and quits although the run is still active.
        if (m_quitWaiting.elapsed() < quitStopTimeoutMs)
            return;
        qCritical().noquote() << QStringLiteral("The run did not stop within %1 ms (state %2): quitting anyway")
                                     .arg(quitStopTimeoutMs)
                                     .arg(fsmStateToString(currentState()));
    }
    m_quitPending = false;
    m_quitCheck->stop();
    QuitRequest::instance()->finish();
}

void ReadoutAppCore::stopRunOnLostPeer(bool wasConnected, bool connected)
{
    // Acts only on the change from connected to disconnected, so repeated disconnected statuses do
    // not stop a run again.
    if (connected || !wasConnected)
        return;
    qWarning().noquote() << QStringLiteral("Remote control disconnected.");
    if (currentState() != FsmState::Ready)
        stopCurrentRun();
}

void ReadoutAppCore::stopCurrentRun()
{
    qCritical().noquote() << QStringLiteral("Stopping current run");
    // Only Running can go through Stopping here; a run in Preparing or Starting, for example, is
    // sent to Error, where endRunOnError() deals with the flags.
    requestState(currentState() == FsmState::Running ? FsmState::Stopping : FsmState::Error);
}

bool ReadoutAppCore::takeConfig(BaseDeviceAppConfig &held, const BaseDeviceAppConfig &next, TakeConfigSteps steps,
                                const std::function<bool(const DeviceIndex &)> &hasDevice,
                                const std::function<void(const DeviceIndex &)> &drop)
{
    if (next == held)
        return false;
    // Both sets are taken before held is overwritten, since the old one could not be recovered
    // afterwards. The assignment then precedes followEnabledSet() so that board hooks reading the
    // held configuration see the new one.
    const QSet<DeviceIndex> oldSet = held.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> newSet = next.getDeviceIndexEnabledMap().getEnabled();
    held = next;
    // Remembered for sendRunFlags(), whose own changes do not get past the equality check above.
    m_announcesRunState = steps.testFlag(AnnounceRunState);
    followEnabledSet(oldSet, newSet, hasDevice, drop);
    if (steps.testFlag(AnnounceRunState))
        announceRunState(held.isRun());
    allowRemoteControl(held.allowRemoteControl);
    if (steps.testFlag(RefreshStreamsOnNewSet) && oldSet != newSet)
        updateDravnetInterfaces();
    return true;
}

void ReadoutAppCore::announceRunState(bool run)
{
    programDescription.entries.insert(QStringLiteral("run"), run ? QStringLiteral("true") : QStringLiteral("false"));
    emit updateProgramDescription(programDescription);
}

void ReadoutAppCore::announceProgram(const ProgramConfigIndex &program)
{
    programDescription.programType = program.programType;
    programDescription.programIndex = program.configIndexName.programIndex;
    emit updateProgramDescription(programDescription);
}

bool ReadoutAppCore::guardDeviceConnect(const DeviceIndex &index, const std::function<void()> &make)
{
    try {
        // Whatever make did before throwing is not undone here. An exception not derived from
        // std::exception passes through to the caller.
        make();
        return true;
    } catch (const std::exception &e) {
        qCritical().noquote() << QStringLiteral("[%1] Error on connect to device: %2")
                                     .arg(index.getDeviceIdName(), QString::fromLocal8Bit(e.what()));
        return false;
    }
}

QJsonObject ReadoutAppCore::configJson(const BaseDeviceAppConfig &config)
{
    // The library registers the type and its converter when it loads; a program's own registration
    // before that is kept.
    registerMetaTypeOnce<BaseDeviceAppConfig>("BaseDeviceAppConfig");
    const QVariant value = QVariant::fromValue(config);
    if (value.canConvert<QJsonObject>())
        return value.value<QJsonObject>();
    return QJsonObject();
}

void ReadoutAppCore::sendRunDocument(const BaseDeviceAppConfig &config, const ProgramConfigIndex &program)
{
    const ClientIndex client(program.programType, program.configIndexName.programIndex);
    // The document takes the kept runId, so a start has to store its identity before the run
    // reaches Running.
    sendRunDocumentToRc(RunDocument(runId, client, configJson(config)));
}

bool ReadoutAppCore::serDesCalibrationAllowed() const
{
    if (currentState() == FsmState::Ready)
        return true;
    qWarning().noquote() << QStringLiteral("AdcSerDesCalibration can be performed just in Ready state");
    return false;
}

void ReadoutAppCore::requestSerDesCalibration(bool hardMode, const QString &dir, bool &keptHardMode, QString &keptDir)
{
    if (!serDesCalibrationAllowed())
        return;
    // Stored before the state is requested, so that beginSerDesCalibration() finds them however
    // soon the state is entered. A refused request leaves the earlier values alone.
    keptHardMode = hardMode;
    keptDir = dir;
    requestState(FsmState::AdcSerDesCalibrating);
}

bool ReadoutAppCore::acceptRemoteStart(const RcRunId &id, const QVariant &evNum)
{
    if (!checkRunState(FsmState::Ready, id))
        return false;
    // Identity and event number are stored before the first step is requested, because the steps
    // it sets off may read them.
    runId = id;
    startEvNum = evNum;
    requestRunStart();
    return true;
}

void ReadoutAppCore::stopOnRemoteRequest(const RcRunId &id)
{
    checkStopRunIndex(id);
    // The result is deliberately unused: outside Running the peer gets a warning, and Stopping is
    // requested all the same.
    checkRunState(FsmState::Running, id);
    requestState(FsmState::Stopping);
}

void ReadoutAppCore::sendRunFlags(BaseDeviceAppConfig &held, bool run)
{
    // The held copy is changed in place before it is emitted, so receivers get the new flags.
    if (run)
        held.setRunFlags();
    else
        held.clearRunFlags();
    emit configChanged(held);
    // The commit comes back equal to the held copy and passes takeConfig without a word: the run
    // state is announced here, where the run flags change.
    if (m_announcesRunState)
        announceRunState(held.isRun());
}
