/*
 * Measures a run against its time and count limits. Entering Running arms it, device statuses
 * supply event numbers per board, and a timer wakes it every second. These paths and configuration
 * changes all meet in update(), which signals only a changed result; stopping the run is left to
 * the receivers.
 */
#include "RunLogicController.h"

#include <algorithm>
#include <limits>

RunLogicController::RunLogicController(QObject *parent) : QObject(parent)
{
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        update();
        // Checked after update(), because a slot reached from there may have ended the run and
        // stopped the timer.
        if (m_armed)
            scheduleTick();
    });
    m_status = evaluateRunLogic(m_config, false, 0, 0);
}

void RunLogicController::setConfig(const ConfigKey &configKey, const BaseDeviceAppConfig &config)
{
    Q_UNUSED(configKey)
    if (config.commonConfig.runLogicConfig == m_config)
        return;
    m_config = config.commonConfig.runLogicConfig;
    update();
}

void RunLogicController::onFsmStateChange(const FsmState &state, const FsmState &oldState)
{
    if (state == FsmState::Running && oldState != FsmState::Running)
        arm();
    else if (state != FsmState::Running && m_armed)
        reset();
}

void RunLogicController::setDeviceStatus(const ModularDeviceStatus &status)
{
    if (!m_armed || !status.evNumStatus)
        return;
    const quint64 evNum = status.evNumStatus->evNum;
    // A board whose event number went back (a reset) counts from there, never by wrapping round.
    if (!m_firstEvNum.contains(status.index) || evNum < m_firstEvNum.value(status.index))
        m_firstEvNum.insert(status.index, evNum);
    m_lastEvNum.insert(status.index, evNum);
    update();
}

void RunLogicController::arm()
{
    m_armed = true;
    m_firstEvNum.clear();
    m_lastEvNum.clear();
    m_runTime.start();
    update();
    scheduleTick();
}

void RunLogicController::reset()
{
    m_armed = false;
    m_tick.stop();
    m_firstEvNum.clear();
    m_lastEvNum.clear();
    m_runTime.invalidate();
    update();
}

void RunLogicController::scheduleTick()
{
    // Wake at the next whole second of the run, so the elapsed seconds and the limit are exact.
    const qint64 elapsed = m_runTime.elapsed();
    // At 2300 ms into the run this waits 700 ms; exactly on a second it waits the full 1000.
    m_tick.start(int(1000 - elapsed % 1000));
}

quint64 RunLogicController::eventsCounted() const
{
    if (m_lastEvNum.isEmpty())
        return 0;
    quint64 fewest = std::numeric_limits<quint64>::max();
    for (auto it = m_lastEvNum.cbegin(); it != m_lastEvNum.cend(); ++it) {
        // Boards going from 100 to 150 and from 40 to 70 give 50 and 30, so the run has 30. A
        // board that has not reported yet is not considered.
        fewest = std::min(fewest, it.value() - m_firstEvNum.value(it.key()));
    }
    return fewest;
}

void RunLogicController::update()
{
    // While not armed the timer is invalid, so zeros are passed instead of reading it.
    const RunLogicMultiStatus status =
        evaluateRunLogic(m_config, m_armed, m_armed ? m_runTime.elapsed() : 0, m_armed ? eventsCounted() : 0);
    if (status == m_status)
        return;
    m_status = status;
    emit runLogicStatusChanged(m_status);
}
