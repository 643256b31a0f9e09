#pragma once
// The state machine of a program that calibrates its boards. It collects the keys the boards
// report (setDevCalKey) since the last setMainCalKey, so a board may report before the core asks
// for Ready. A Ready request from Calibrating or AdcSerDesCalibrating is held until every enabled
// board has reported the main key; a reported -1 or the state's time-out gives Error.

#include "DravnetDeviceMgrFsm.h"

#include <QMap>

class AdcDeviceMgrFsm : public DravnetDeviceMgrFsm
{
    Q_OBJECT

public:
    explicit AdcDeviceMgrFsm(QObject *parent = nullptr);
    ~AdcDeviceMgrFsm() override;

    ConfigKey mainCalKey() const { return m_mainCalKey; }
    QMap<DeviceIndex, ConfigKey> reportedCalKeys() const { return m_reported; }
    // True when every enabled board has reported the main key.
    bool isCalibrationComplete() const;
    bool hasCalibrationFailure() const;

public slots:
    // Starts a collection: forgets the keys reported so far.
    void setMainCalKey(const ConfigKey &key);
    // A board's calibration finished under key; -1 when it failed.
    void setDevCalKey(const DeviceIndex &index, const ConfigKey &key);

protected:
    Decision decideRequest(FsmState from, FsmState to) const override;
    std::optional<FsmState> automaticTransition() const override;
    QStringList inputDescription() const override;

private:
    ConfigKey m_mainCalKey = -1;
    QMap<DeviceIndex, ConfigKey> m_reported;
};
