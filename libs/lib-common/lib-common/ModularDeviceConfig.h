#pragma once
// The configuration of one board: an aggregate of the settings of every board family the programs
// serve. Each program edits its own members and carries all others unchanged; copying, comparison
// and the JSON form cover every member through the field list.

#include "CalResult.h"
#include "ConfigBlocks.h"
#include "ConfigBlocksEquality.h"
#include "DeviceIndex.h"
#include "FieldList.h"
#include "TriggerBlocks.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

class BaseDeviceConfig
{
public:
    explicit BaseDeviceConfig(const DeviceIndex &deviceIndex) : index(deviceIndex) {}
    BaseDeviceConfig(const BaseDeviceConfig &) = default;
    BaseDeviceConfig(BaseDeviceConfig &&) = default;
    BaseDeviceConfig &operator=(const BaseDeviceConfig &) = default;
    BaseDeviceConfig &operator=(BaseDeviceConfig &&) = default;
    virtual ~BaseDeviceConfig() = default;

    DeviceIndex index;    // the board this configuration belongs to
    bool enabled = false; // the board takes part in runs
    bool run = false;     // the board's run flag

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(BaseDeviceConfig, index), QEM_FIELD(BaseDeviceConfig, enabled),
                                 QEM_FIELD(BaseDeviceConfig, run));
    }
};

class ModularDeviceConfig : public BaseDeviceConfig
{
public:
    ModularDeviceConfig() : BaseDeviceConfig(DeviceIndex{0, 0}) {}
    ModularDeviceConfig(const ModularDeviceConfig &) = default;
    ModularDeviceConfig(ModularDeviceConfig &&) = default;
    ModularDeviceConfig &operator=(const ModularDeviceConfig &) = default;
    // Takes over every container and leaves it empty in `other`; plain values are copied and stay.
    ModularDeviceConfig &operator=(ModularDeviceConfig &&other);
    ~ModularDeviceConfig() override = default;

    // Copies the settings that the programs edit in the common configuration into this board's
    // configuration; the board's own members stay as they are.
    void unify_config(const ModularDeviceConfig &common);

    QMap<int, Ad5328Config> ad5328Configs; // threshold DACs by DAC module
    Ad5622Config preamplifierConfig;
    SparseParams sparseParams;
    AdcLemoMuxCtrlConfig adcLemoMuxConfig;
    QVector<AdcWoxTrigGroupConfig> adcWoxTrigGroups;
    QVector<short> adcBaselineOffsets; // per channel, the negated calibrated mean
    AdcSerDesDelayMap adcSerDesDelays;
    BoardGpioConfig boardGpioConfig;
    ClockControlConfig clockControlConfig;
    CrosspointSwitchConfig crosspointSwitchConfig;
    SorvCalibrationTriggerConfig sorvCalibrationTriggerConfig;
    QVector<FeLinkChConfig> feLinkChannels;
    QString auxText;
    FirFilterConfig firFilterConfig;
    HitCoreConfig hitCoreConfig;
    WoxKibConfig woxKibConfig;
    NetworkPortConfig networkPortConfig;
    RunLogicConfig runLogicConfig;
    StatPreset statPreset;
    QVector<reg_ek24_ttl_io_t> ek24TtlIoConfig;
    QVector<bool> gix16SfpTofEn;
    quint16 gix16SfpTofSumThr = 0;
    QVector<bool> gix16SfpLumEn;
    quint16 gix40LvdsLumShaper = 0;
    QVector<bool> gix40LvdsLumEn;
    QVector<Gix40LvdsTofTriggerModConfig> gix40LvdsTofModules;
    bool gixTofTtlLogicOr = false; // false AND, true OR
    QVector<bool> gixDecDesReset;
    QVector<reg_gix_ttl_io_t> gixTtlIoConfig; // a GixTtlIoControlConfig
    double auxReal1 = 1000.0;
    double auxReal2 = 1000.0;
    double auxReal3 = 1e-5;
    double auxReal4 = 1e-6;
    TrigCtrlStatConfig trigCtrlStatConfig;
    TrigLutConfig trigLutConfig;
    TtlIoConfig ttlIoConfig;
    WaveBlcConfig waveBlcConfig;
    WaveRecConfig waveRecConfig;
    SparseParams waveSparseParams;
    WaveTrigConfig waveTrigConfig;
    CalResult calResult;
    bool adcPatternEn = false;
    quint16 adcPattern = 0;
    XalModuleConfig xalModuleConfig;
    HovCoreConfig hovCoreConfig;
    TdcCoreConfig tdcCoreConfig;
    OvikCoreConfig ovikCoreConfig;
    KibCoreConfig kibCoreConfig;
    FipModuleConfig fipModuleConfig;
    quint16 auxWord = 0;
    quint32 auxValue = 0;
    quint8 auxFlag1 = 1;
    quint8 auxFlag2 = 0;
    quint8 runEn = 0; // set and cleared with `run`
    quint8 auxFlag3 = 0;

    static constexpr auto fieldList()
    {
        using C = ModularDeviceConfig;
        return qem::fields::list(
            QEM_FIELD(C, index), QEM_FIELD(C, enabled), QEM_FIELD(C, run), QEM_FIELD(C, ad5328Configs),
            QEM_FIELD(C, preamplifierConfig), QEM_FIELD(C, sparseParams), QEM_FIELD(C, adcLemoMuxConfig),
            QEM_FIELD(C, adcWoxTrigGroups), QEM_FIELD(C, adcBaselineOffsets), QEM_FIELD(C, adcSerDesDelays),
            QEM_FIELD(C, boardGpioConfig), QEM_FIELD(C, clockControlConfig), QEM_FIELD(C, crosspointSwitchConfig),
            QEM_FIELD(C, sorvCalibrationTriggerConfig), QEM_FIELD(C, feLinkChannels), QEM_FIELD(C, auxText),
            QEM_FIELD(C, firFilterConfig), QEM_FIELD(C, hitCoreConfig), QEM_FIELD(C, woxKibConfig),
            QEM_FIELD(C, networkPortConfig), QEM_FIELD(C, runLogicConfig), QEM_FIELD(C, statPreset),
            QEM_FIELD(C, ek24TtlIoConfig), QEM_FIELD(C, gix16SfpTofEn), QEM_FIELD(C, gix16SfpTofSumThr),
            QEM_FIELD(C, gix16SfpLumEn), QEM_FIELD(C, gix40LvdsLumShaper), QEM_FIELD(C, gix40LvdsLumEn),
            QEM_FIELD(C, gix40LvdsTofModules), QEM_FIELD(C, gixTofTtlLogicOr), QEM_FIELD(C, gixDecDesReset),
            QEM_FIELD(C, gixTtlIoConfig), QEM_FIELD(C, auxReal1), QEM_FIELD(C, auxReal2), QEM_FIELD(C, auxReal3),
            QEM_FIELD(C, auxReal4), QEM_FIELD(C, trigCtrlStatConfig), QEM_FIELD(C, trigLutConfig),
            QEM_FIELD(C, ttlIoConfig), QEM_FIELD(C, waveBlcConfig), QEM_FIELD(C, waveRecConfig),
            QEM_FIELD(C, waveSparseParams), QEM_FIELD(C, waveTrigConfig), QEM_FIELD(C, calResult),
            QEM_FIELD(C, adcPatternEn), QEM_FIELD(C, adcPattern), QEM_FIELD(C, xalModuleConfig),
            QEM_FIELD(C, hovCoreConfig), QEM_FIELD(C, tdcCoreConfig), QEM_FIELD(C, ovikCoreConfig),
            QEM_FIELD(C, kibCoreConfig), QEM_FIELD(C, fipModuleConfig), QEM_FIELD(C, auxWord), QEM_FIELD(C, auxValue),
            QEM_FIELD(C, auxFlag1), QEM_FIELD(C, auxFlag2), QEM_FIELD(C, runEn), QEM_FIELD(C, auxFlag3));
    }
};
QEM_RECORD_EQUALITY(ModularDeviceConfig)

Q_DECLARE_METATYPE(ModularDeviceConfig)
