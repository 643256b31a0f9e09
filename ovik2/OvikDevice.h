#pragma once
// The board object of a time-and-charge digitizer (kinds 0xD0, 0xD3, 0xD6, 0xE2): the connection
// sequence (ADC set-up inside a deserializer reset, build parameters, TTL start-up setting), the
// soft-run handling around a configuration write, the write that waits for the trigger queue, the
// soft reset, and the calibration of baselines and comparator thresholds.

#include "OvikDacCalibrator.h"

#include <lib-common/ConfigKey.h>
#include <qem-daq/device/modules/LegacyDeviceModule.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/rc/RcRunId.h>

#include <lib-common/CalResult.h>
#include <lib-common/ConfigBlocks.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QMap>
#include <QSharedPointer>
#include <QVariant>

#include <memory>
#include <optional>

class OvikDevice : public ModularVuskDevice
{
    Q_OBJECT
public:
    // The control register of the family, outside the self-description; soft reset pulses bit 0.
    static constexpr quint16 REG_CONTROL = 0x40;
    // Longest wait for an empty trigger queue before a write with pause gives up.
    static constexpr int WAIT_END_OF_RUN_MS = 2000;

    explicit OvikDevice(const DeviceIndex &index, QObject *parent = nullptr);
    ~OvikDevice() override;

    bool readStatus() override;
    // Soft run off around the framework's write unless the board runs; back on when it runs.
    bool writeConfig() override;
    QSharedPointer<AdcSpiBaseModule> getAdcSpiModule() const override;
    // Derives the module blocks and applies the stored calibration result to cfg.
    void enforceConfigConstraints(ModularDeviceConfig *cfg) override;

    // Soft run off, wait for the trigger queue to drain, then a deferred configuration sync.
    void writeConfigWithPause();
    // True once the trigger queue is empty; false after WAIT_END_OF_RUN_MS or when it cannot be read.
    bool waitEndOfRun();
    std::optional<CalResult> performOvikCalibration();
    bool calibrateBaseline(MultichannelBaselineStats *stats);
    std::optional<QMap<int, double>> calibrateDac();

    ModularDeviceStatus status;
    CalResult calResult;
    QSharedPointer<LegacyDeviceModule> legacyModule;
    std::unique_ptr<OvikDacCalibrator> calibrator;

public slots:
    void setCalResult(const ConfigKey &new_config_key, const CalResult &newCalResult);
    bool softReset();
    void startOvikCalibration(const ConfigKey &cal_key);
    void preRunReset(const QVariant &startEvNum, const RcRunId &rcRunId);
    void on_deviceConnected() override;

signals:
    void deviceInfoUpdated(const DeviceIndex &index, int maxSampleCnt);
    void calResultChanged(const CalResult &newCalResult);
    void ttlIoStartupCfg(const TtlIoConfig &cfg);
};
