#pragma once
// The state machine of the 64-channel digitizer program: the calibrating board manager's machine
// with room for a baseline calibration of many boards in Calibrating.

#include "AdcDeviceMgrFsm.h"

class KivraSystemFsm : public AdcDeviceMgrFsm
{
    Q_OBJECT

public:
    static constexpr int calibratingTimeoutMs = 180000;

    explicit KivraSystemFsm(QObject *parent = nullptr);
    ~KivraSystemFsm() override;

    // calibratingTimeoutMs in Calibrating; the base's value in every other state.
    int stateTimeoutMs(const FsmState &state) const override;
};
