#pragma once
// Waveform baseline correction block: per-channel correction values and a baseline sampler from
// which readBaseline builds per-channel statistics.

#include "BaseDeviceModule.h"

#include <lib-common/CalResult.h>
#include <lib-common/ConfigBlocks.h>
#include <lib-common/StatusBlocks.h>

#include <optional>

class WaveBlcModule : public BaseDeviceModule<WaveBlcModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_CTRL = 0x00,
        REG_NCH = 0x01,
        REG_SAMPLE_CH = 0x02, // selects the channel the sampler reads
        REG_SAMPLE = 0x03,    // each read gives the next baseline sample (signed 16 bits)
        REG_COMMON = 0x08,    // one channel record: the values of every channel without an entry
        REG_AUX_WORD = 0x10,
        REG_CHANNELS = 0x40, // one channel record per channel
    };
    static constexpr quint16 CHANNEL_RECORD_WORDS = 8;
    // After the channel records: the ADC baseline offsets, one signed word per channel.
    static constexpr quint16 adcOffsetsOffset(quint32 nCh) { return quint16(REG_CHANNELS + nCh * CHANNEL_RECORD_WORDS); }

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::WaveBlc}; }

    bool init() override;

    std::optional<quint32> channelCount() const { return m_nCh; }
    bool writeConfig(const WaveBlcConfig &config);
    // One offset per channel of the block, 0 for a channel the vector does not reach.
    bool writeAdcOffsets(const QVector<short> &offsets);
    std::optional<WaveBlcStatus> readStatus() const;
    // sampleCount samples of every channel; false (stats untouched) when any read fails.
    bool readBaseline(MultichannelBaselineStats *stats, int sampleCount) const;

private:
    std::optional<quint32> m_nCh;
};
