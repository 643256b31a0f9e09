#pragma once
// The board object of one 16-channel counter and histogram unit (kind 0xD8): its register modules,
// configuration write, status read, the histogram readout once a second and the comparator
// threshold calibration at every connection.

#include "HovDevHists.h"
#include "HovStatus.h"

#include <lib-common/ConfigKey.h>
#include <qem-daq/device/modules/HovBuildParams.h>
#include <qem-daq/device/ModularVuskDevice.h>

#include <lib-common/CalResult.h>

#include <QMap>
#include <QSharedPointer>

#include <memory>
#include <optional>

class Ddr3StreamFifoModule;
class HovCycleCountersModule;
class HovDacCalibrator;
class HovHistModule;
class HovInputModule;
class HovStreamModule;
class QTimer;

class HovDevice : public ModularVuskDevice
{
    Q_OBJECT
public:
    static constexpr DeviceId DeviceKind = 0xD8;
    static constexpr int HistReadIntervalMs = 1000;
    static constexpr int CmpReadCount = 20;
    // The DAC search range: -1000 mV to +1000 mV, step 1.
    static constexpr int CalDacLow = 382;
    static constexpr int CalDacHigh = 3658;
    static constexpr int CalDacStep = 1;
    // Word address of the first plot histogram with the fixed memory map.
    static constexpr quint32 FixedPlotBase = 0x20000;

    explicit HovDevice(const DeviceIndex &index);
    ~HovDevice() override;

    bool readStatus() override;
    bool writeConfig() override;
    // Threshold codes (mV plus calibrated offset) into the DAC chip configuration.
    void enforceConfigConstraints(ModularDeviceConfig *config) override;
    // The whole calibration on the calling thread; no value when the board is not connected, a
    // calibration runs already or the search failed on the bus.
    std::optional<CalResult> performCalibration();

    const HovStatus &getStatus() const { return status; }
    const HovBuildParams &getBuildParams() const { return buildParams; }
    const CalResult &getCalResult() const { return calResult; }
    PlotHistHistory plotHistoryOf(int hId) const { return plotHistory.value(hId); }
    bool hasPlotHistory(int hId) const { return plotHistory.contains(hId); }
    QTimer *getHistTimer() const { return histTimer; }

public slots:
    void on_deviceConnected() override;
    // Runs the search on the board's own thread; calResultChanged and calibrateFinished follow.
    void startCalibration(ConfigKey cal_key);
    std::optional<HovHistData> readLogHist(ushort hId);
    std::optional<HovHistData> readPlotHist(ushort hId);
    void readHists();
    void setCalResult(const CalResult &newCalResult);

signals:
    void deviceConnectedFw(const DeviceIndex &index, const QString &fw);
    void histUpdated(const DeviceIndex &index, const HovDevHists &hists);
    void statusUpdated(const HovStatus &stat);
    void buildParametersUpdated(const DeviceIndex &index, const HovBuildParams &params);
    void cycleStatusUpdated(const DeviceIndex &index, const HovCycleStatus &status);
    void calResultChanged(const CalResult &newCalResult);

protected:
    void createModules() override;
    void initModules() override;

private:
    // The DAC search, on whichever thread runs it: offsets per channel (none without a DAC block),
    // no value after a failed register batch.
    std::optional<QMap<int, double>> searchDacOffsets();
    // On the board object's thread, after the search.
    std::optional<CalResult> calibrationResult(const std::optional<QMap<int, double>> &offsets);
    void finishCalibration(ConfigKey cal_key, const std::optional<CalResult> &res);

    HovStatus status;
    CalResult calResult;
    QMap<int, PlotHistHistory> plotHistory;
    HovBuildParams buildParams;
    QTimer *histTimer = nullptr;
    QSharedPointer<HovInputModule> inputModule;
    QSharedPointer<HovHistModule> histModule;
    QSharedPointer<HovStreamModule> streamModule;
    QSharedPointer<HovCycleCountersModule> cycleModule;
    QSharedPointer<Ddr3StreamFifoModule> ddr3Module;
    std::unique_ptr<HovDacCalibrator> calibrator;
};
