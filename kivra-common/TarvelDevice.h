#pragma once
// The board object of one 64-channel digitizer: the framework's board with the soft run switched
// around every configuration write, the ADC test pattern (only while any state may be edited), the
// per-channel baseline offsets from the board's last calibration, the one-wire sensor array, a
// status signal throttled to one per statusThrottleMs, and the baseline calibration.

#include <lib-common/ConfigKey.h>
#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/rc/RcRunId.h>

#include <lib-common/CalResult.h>

#include <QElapsedTimer>
#include <QMap>
#include <QSharedPointer>
#include <QVariant>
#include <QVector>

#include <optional>

class OneWireArrayModule;

class TarvelDevice : public ModularVuskDevice
{
    Q_OBJECT
public:
    // The board's status leaves the object at most once in this many milliseconds.
    static constexpr int statusThrottleMs = 100;
    // Baseline samples read per channel by a calibration.
    static constexpr int calibrationSamples = 1000;

    explicit TarvelDevice(const DeviceIndex &index);
    ~TarvelDevice() override;

    AdcStatus status;
    QElapsedTimer statusTimer;
    QSharedPointer<OneWireArrayModule> oneWireModule;

    bool readStatus() override;
    bool writeConfig() override;
    void enforceConfigConstraints(ModularDeviceConfig *cfg) override;

    // The baseline of every channel; empty when the board is away or cannot be read.
    std::optional<CalResult> performCalibration();

public slots:
    void startCalibration(const ConfigKey &cal_key);
    void preRunReset(const QVariant &startEvNum, const RcRunId &rcRunId);
    void on_deviceConnected() override;
    void on_deviceDisconnected() override;

signals:
    void adcStatusUpdated(const AdcStatus &status) const;
    void calResultChanged(const CalResult &newCalResult) const;
};

// Whether a board's new status asks its views to take the board afresh: a board not known yet, or
// one whose firmware self-description changed.
bool needReset(const QMap<DeviceIndex, ModularDeviceStatus> &known, const ModularDeviceStatus &status);

// The offsets that cancel the calibrated baselines: per channel (from 0) the negated mean,
// truncated toward zero and saturated to 16 bits; 0 for a channel without a usable mean. A mean
// that is not finite is skipped with a warning naming the board and the channel.
QVector<short> baselineOffsets(const CalResult &calResult, const DeviceIndex &board);
