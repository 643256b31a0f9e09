#include "ReadoutAppCore.h"

#include <qem-daq/app/QuitRequest.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/BaseFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>

#include <QDebug>
#include <QTimer>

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
    connect(QuitRequest::instance(), &QuitRequest::requested, this, &ReadoutAppCore::quitAfterRun);
}

ReadoutAppCore::~ReadoutAppCore() = default;

BaseFsm *ReadoutAppCore::getFsm() const
{
    return findChild<BaseFsm *>(QString(), Qt::FindDirectChildrenOnly);
}

bool ReadoutAppCore::isRun() const
{
    return getBaseAppConfig().isRun();
}

void ReadoutAppCore::addDevice(const DeviceIndex &) {}

void ReadoutAppCore::removeDevice(const DeviceIndex &) {}

void ReadoutAppCore::followEnabledSet(const QSet<DeviceIndex> &oldSet, const QSet<DeviceIndex> &newSet,
                                      const std::function<bool(const DeviceIndex &)> &hasDevice)
{
    for (const DeviceIndex &index : oldSet)
        if (!newSet.contains(index))
            removeDevice(index);
    for (const DeviceIndex &index : newSet)
        if (!oldSet.contains(index) && !hasDevice(index))
            addDevice(index);
}

void ReadoutAppCore::updateDravnetInterfaces()
{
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
    if (current == expected)
        return true;
    const QString text = wrongStateText(expected, current);
    qWarning().noquote() << text;
    sendRunWarning(id, text);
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

void ReadoutAppCore::onFsmStateChange(const FsmState &state, const FsmState &)
{
    if (!m_frameworkRun)
        return;
    switch (state) {
    case FsmState::Starting:
        requestState(FsmState::Running);
        break;
    case FsmState::Stopping:
        requestState(FsmState::Ready);
        break;
    case FsmState::Ready:
    case FsmState::Error:
    case FsmState::NotReady:
        m_frameworkRun = false;
        break;
    default:
        break;
    }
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
    const FsmState state = currentState();
    if (state != FsmState::Ready) {
        sendRunWarning(id, wrongStateText(FsmState::Ready, state));
        return;
    }
    runId = id;
    m_frameworkRun = true;
    requestState(FsmState::Starting);
}

void ReadoutAppCore::frameworkStopRequest(const RcRunId &id, const QVariant &)
{
    if (id.runIndex != runId.runIndex)
        qWarning().noquote() << wrongRunIndexText(runId.runIndex, id.runIndex);
    const FsmState state = currentState();
    if (state != FsmState::Running) {
        sendRunWarning(id, wrongStateText(FsmState::Running, state));
        return;
    }
    m_frameworkRun = true;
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
    m_quitCheck->start();
    finishQuitWhenIdle();
}

void ReadoutAppCore::stopRunForQuit()
{
    switch (currentState()) {
    case FsmState::Preparing:
    case FsmState::Starting:
    case FsmState::Running:
        m_frameworkRun = true;
        requestState(FsmState::Stopping);
        break;
    default:
        break;
    }
}

void ReadoutAppCore::finishQuitWhenIdle()
{
    if (!m_quitPending)
        return;
    if (isRunActive()) {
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
    if (connected || !wasConnected)
        return;
    qWarning().noquote() << QStringLiteral("Remote control disconnected.");
    const FsmState state = currentState();
    if (state != FsmState::Ready) {
        qCritical().noquote() << QStringLiteral("Stopping current run");
        requestState(state == FsmState::Running ? FsmState::Stopping : FsmState::Error);
    }
}
