/*
 * Derives NotReady, Ready and Error from which boards are enabled, which are connected and whether
 * a configuration was delivered. The setters update these inputs and go through inputsChanged,
 * which refreshes the connection wait before scheduling a pass; automaticTransition then reads the
 * result. Two single-shot timers only set flags and schedule a pass, because time running out is
 * an input that no setter reports. Each state entry resets both timers and flags.
 */
#include "DeviceMgrFsm.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

QString boardList(const QSet<DeviceIndex> &boards)
{
    QList<DeviceIndex> sorted = boards.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (const DeviceIndex &index : sorted)
        names << index.toString();
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

bool isRunState(FsmState state)
{
    return state == FsmState::Preparing || state == FsmState::Starting || state == FsmState::Running
        || state == FsmState::Stopping;
}

} // namespace

DeviceMgrFsm::DeviceMgrFsm(QObject *parent)
    : BaseFsm(parent), m_notConnectedTimer(new QTimer(this)), m_errorHoldTimer(new QTimer(this))
{
    m_notConnectedTimer->setSingleShot(true);
    m_notConnectedTimer->setTimerType(Qt::PreciseTimer);
    connect(m_notConnectedTimer, &QTimer::timeout, this, [this] {
        m_notConnectedExpired = true;
        scheduleEvaluation();
    });
    m_errorHoldTimer->setSingleShot(true);
    m_errorHoldTimer->setTimerType(Qt::PreciseTimer);
    m_errorHoldTimer->setInterval(errorHoldMs);
    connect(m_errorHoldTimer, &QTimer::timeout, this, [this] {
        m_errorHoldPassed = true;
        scheduleEvaluation();
    });
}

DeviceMgrFsm::~DeviceMgrFsm() = default;

bool DeviceMgrFsm::isDevicesConnected() const
{
    for (const DeviceIndex &index : m_enabled)
        if (!m_connected.contains(index))
            return false;
    return true;
}

int DeviceMgrFsm::notConnectedTimeoutMs() const
{
    return defaultNotConnectedTimeoutMs;
}

void DeviceMgrFsm::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config)
{
    // The dispatcher's default cache carries key -1; only a committed document counts as delivered.
    if (key != -1)
        m_delivered = true;
    // m_delivered is not cleared again, so a later configuration with key -1 still replaces the
    // enabled set but leaves that flag alone.
    setEnabled(config.getDeviceIndexEnabledMap().getEnabled());
    inputsChanged();
}

void DeviceMgrFsm::setDeviceList(const DeviceIndexEnabledMap &list)
{
    setEnabled(list.getEnabled());
    inputsChanged();
}

void DeviceMgrFsm::setDeviceConnected(const DeviceIndex &index, bool connected)
{
    if (connected) {
        // A board may connect before it is enabled; it is kept and counts as soon as a
        // configuration or list enables it.
        m_connected.insert(index);
    } else if (m_connected.remove(index) && m_enabled.contains(index) && isRunState(getState())) {
        // Reached only when a connected, enabled board drops out during a run; a repeated
        // disconnect already fails at remove. In Ready the loss is left to automaticTransition,
        // which gives NotReady.
        qWarning().noquote() << QStringLiteral("[%1] board %2 lost in state %3")
                                    .arg(logName(), index.toString(), fsmStateToString(getState()));
        setRequestState(FsmState::Error);
    }
    inputsChanged();
}

void DeviceMgrFsm::setEnabled(const QSet<DeviceIndex> &enabled)
{
    // A board that leaves the set is forgotten: when enabled again it has to connect again.
    for (const DeviceIndex &index : m_enabled)
        if (!enabled.contains(index))
            m_connected.remove(index);
    // Assigned last, because the loop above needs the old set to find the boards that leave: going
    // from {A, B} to {B, C} forgets A's connection and keeps B's.
    m_enabled = enabled;
}

void DeviceMgrFsm::inputsChanged()
{
    updateNotConnectedTimer();
    scheduleEvaluation();
}

void DeviceMgrFsm::updateNotConnectedTimer()
{
    // A running wait is not restarted, so with three boards missing, one that connects after 4 s
    // does not extend the 10 s for the other two. An expired wait stays expired until a state is
    // entered or this condition no longer holds.
    if (getState() == FsmState::NotReady && m_delivered && !isDevicesConnected()) {
        if (!m_notConnectedTimer->isActive() && !m_notConnectedExpired)
            m_notConnectedTimer->start(notConnectedTimeoutMs());
    } else {
        m_notConnectedTimer->stop();
        m_notConnectedExpired = false;
    }
}

std::optional<FsmState> DeviceMgrFsm::automaticTransition() const
{
    const bool connected = isDevicesConnected();
    switch (getState()) {
    case FsmState::NotReady:
        if (m_delivered && connected)
            return FsmState::Ready;
        if (m_delivered && m_notConnectedExpired) {
            qWarning().noquote() << QStringLiteral("[%1] boards not connected after %2 ms: %3")
                                        .arg(logName())
                                        .arg(notConnectedTimeoutMs())
                                        .arg(boardList(m_enabled - m_connected));
            return FsmState::Error;
        }
        break;
    case FsmState::Ready:
        if (!connected)
            return FsmState::NotReady;
        break;
    // The hold delays only this automatic way out; the base rules grant a requested Ready at once,
    // and Ready without all boards then falls back to NotReady on a later pass.
    case FsmState::Error:
        if (m_errorHoldPassed && m_delivered && connected)
            return FsmState::Ready;
        break;
    default:
        break;
    }
    return std::nullopt;
}

void DeviceMgrFsm::onStateEntered(FsmState newState, FsmState oldState)
{
    BaseFsm::onStateEntered(newState, oldState);
    m_errorHoldTimer->stop();
    m_errorHoldPassed = false;
    if (newState == FsmState::Error)
        m_errorHoldTimer->start();
    // Cleared before updateNotConnectedTimer, which starts no wait while the flag is set; entering
    // NotReady again therefore gives the boards a full new wait.
    m_notConnectedExpired = false;
    m_notConnectedTimer->stop();
    updateNotConnectedTimer();
}

QStringList DeviceMgrFsm::inputDescription() const
{
    return {
        QStringLiteral("configuration delivered: %1").arg(m_delivered ? QStringLiteral("yes") : QStringLiteral("no")),
        QStringLiteral("boards connected: %1").arg(isDevicesConnected() ? QStringLiteral("yes") : QStringLiteral("no")),
        QStringLiteral("enabled boards: %1").arg(boardList(m_enabled)),
        QStringLiteral("not connected: %1").arg(boardList(m_enabled - m_connected)),
    };
}
