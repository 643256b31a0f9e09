#pragma once
// Waveform recorder of a digitizer: its readout windows and zero suppression, and the build
// parameters of its ADC readout.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <QMetaType>

#include <optional>

// The ADC readout as the firmware was built: channel count, ADC resolution in bits, data lanes per
// ADC, ADC chips, the greatest trigger latency and the greatest readout window (samples of one
// channel) it supports.
struct AdcBuildParams
{
    qint32 nCh = 0;
    quint8 adcBits = 0;
    quint8 adcLanes = 0;
    quint8 adcChips = 0;
    qint32 maxLatency = 0;
    qint32 maxWindowSize = 0;
};

inline bool operator==(const AdcBuildParams &a, const AdcBuildParams &b)
{
    return a.nCh == b.nCh && a.adcBits == b.adcBits && a.adcLanes == b.adcLanes && a.adcChips == b.adcChips
        && a.maxLatency == b.maxLatency && a.maxWindowSize == b.maxWindowSize;
}

class WaveRecModule : public BaseDeviceModule<WaveRecModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,        // 2 words (read)
        REG_BP_ADC_BITS = 0x02,   // (read)
        REG_BP_ADC_LANES = 0x03,  // (read)
        REG_BP_ADC_CHIPS = 0x04,  // (read)
        REG_BP_MAX_LATENCY = 0x05, // 2 words (read)
        REG_BP_MAX_WINDOW = 0x07,  // 2 words (read)
        REG_ZS_MODE = 0x10,       // 2 words
        REG_PRE_WIN = 0x12,       // 2 words
        REG_WIN = 0x14,           // 2 words
        REG_AUX_VALUE1 = 0x16,    // 2 words
        REG_AUX_VALUE2 = 0x18,    // 2 words
        REG_CH_FLAGS = 0x20,      // four 64-bit channel masks (auxChFlags1..4), 4 words each
        REG_CH_VALUES = 0x30,     // one word per channel 0..63 (auxChValues)
        REG_COUNT = 0x70,
    };
    static constexpr int MASK_CHANNELS = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::WaveRec}; }

    // Reads the build parameters; they stay empty when the read fails.
    bool init() override;

    // Refuses (nothing written) a channel outside 0..63.
    bool writeConfig(const WaveRecConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<AdcBuildParams> adcBuildParams;
};

Q_DECLARE_METATYPE(AdcBuildParams)
