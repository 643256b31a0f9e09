#pragma once
// Waveform trigger of a digitizer: its common settings and one record per channel.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

class WaveTrigModule : public BaseDeviceModule<WaveTrigModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_AUX_VALUE = 0x00, // 2 words
        REG_AUX_WORD = 0x02,
        REG_FLAGS = 0x03, // bit 0 auxFlag1, bit 1 auxFlag2
        REG_NCH = 0x04,   // channel records (read)
        REG_CHANNELS = 0x10, // per channel: auxValue (2 words), auxWord, auxFlag
        REG_COUNT = 0x50,
    };
    static constexpr quint16 CHANNEL_WORDS = 4;
    static constexpr quint16 MAX_CHANNELS = (REG_COUNT - REG_CHANNELS) / CHANNEL_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::WaveTrig}; }

    bool init() override;

    // Every channel of the block is written: its entry, or a default record when it has none.
    // Refuses (nothing written) an entry for a channel the block does not have.
    bool writeConfig(const WaveTrigConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

private:
    quint16 m_nCh = 0;
};
