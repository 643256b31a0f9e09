/*
 * Raises the limit for Calibrating from the base's 60 s to 180 s; AdcSerDesCalibrating keeps 60 s.
 */
#include "KivraSystemFsm.h"

KivraSystemFsm::KivraSystemFsm(QObject *parent) : AdcDeviceMgrFsm(parent) {}

KivraSystemFsm::~KivraSystemFsm() = default;

int KivraSystemFsm::stateTimeoutMs(const FsmState &state) const
{
    if (state == FsmState::Calibrating)
        return calibratingTimeoutMs;
    return AdcDeviceMgrFsm::stateTimeoutMs(state);
}
