/*
 * Makes the end of a calibration depend on the keys the boards report. Reports and new main keys
 * are stored in m_reported and m_mainCalKey and schedule a pass; decideRequest then settles a
 * Ready request from those two values, and automaticTransition turns a failure into Error. Outside
 * the two calibration states both defer to the base class.
 */
#include "AdcDeviceMgrFsm.h"

#include <QDebug>

namespace {

bool isCalibrationState(FsmState state)
{
    return state == FsmState::Calibrating || state == FsmState::AdcSerDesCalibrating;
}

} // namespace

AdcDeviceMgrFsm::AdcDeviceMgrFsm(QObject *parent) : DravnetDeviceMgrFsm(parent) {}

AdcDeviceMgrFsm::~AdcDeviceMgrFsm() = default;

bool AdcDeviceMgrFsm::isCalibrationComplete() const
{
    // With no board enabled the loop finds nothing missing, so the calibration counts as complete
    // at once.
    for (const DeviceIndex &index : enabledDevices()) {
        const auto it = m_reported.constFind(index);
        if (it == m_reported.cend() || it.value() != m_mainCalKey)
            return false;
    }
    return true;
}

bool AdcDeviceMgrFsm::hasCalibrationFailure() const
{
    // Reports from boards that are not enabled count here too, unlike in isCalibrationComplete.
    for (const ConfigKey key : m_reported)
        if (key == -1)
            return true;
    return false;
}

void AdcDeviceMgrFsm::setMainCalKey(const ConfigKey &key)
{
    m_mainCalKey = key;
    m_reported.clear();
    scheduleEvaluation();
}

void AdcDeviceMgrFsm::setDevCalKey(const DeviceIndex &index, const ConfigKey &key)
{
    // A board's later report replaces its earlier one, so a -1 followed by the main key no longer
    // counts as a failure.
    m_reported.insert(index, key);
    if (key == -1)
        qWarning().noquote() << QStringLiteral("[%1] calibration of board %2 failed").arg(logName(), index.toString());
    else if (key != m_mainCalKey)
        qDebug().noquote() << QStringLiteral("[%1] board %2 reported calibration key %3, expected %4")
                                  .arg(logName(), index.toString())
                                  .arg(key)
                                  .arg(m_mainCalKey);
    scheduleEvaluation();
}

BaseFsm::Decision AdcDeviceMgrFsm::decideRequest(FsmState from, FsmState to) const
{
    if (isCalibrationState(from) && to == FsmState::Ready) {
        // Failure is tested before completion: while the main key is still -1, a reported -1 would
        // match it and pass as complete. After the refusal the same pass can go on to
        // automaticTransition, which gives Error.
        if (hasCalibrationFailure())
            return Decision::Refuse;
        return isCalibrationComplete() ? Decision::Grant : Decision::Hold;
    }
    return DravnetDeviceMgrFsm::decideRequest(from, to);
}

std::optional<FsmState> AdcDeviceMgrFsm::automaticTransition() const
{
    if (isCalibrationState(getState()) && hasCalibrationFailure())
        return FsmState::Error;
    return DravnetDeviceMgrFsm::automaticTransition();
}

QStringList AdcDeviceMgrFsm::inputDescription() const
{
    QStringList reported;
    for (auto it = m_reported.cbegin(); it != m_reported.cend(); ++it)
        reported << QStringLiteral("%1=%2").arg(it.key().toString()).arg(it.value());
    return DravnetDeviceMgrFsm::inputDescription()
        << QStringLiteral("main calibration key: %1; reported: %2")
               .arg(m_mainCalKey)
               .arg(reported.isEmpty() ? QStringLiteral("none") : reported.join(QStringLiteral(", ")));
}
