#pragma once
// Time-to-digital converter core of a time-and-charge digitizer: its trigger latency, match window
// and edge settings, and the status of its TDC chips.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>
#include <lib-common/StatusBlocks.h>

#include <optional>

class TdcCoreModule : public BaseDeviceModule<TdcCoreModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_LATENCY = 0x00,     // 2 words
        REG_MATCH_WIN = 0x02,   // 2 words
        REG_FLAGS = 0x04,       // bits 0-5: auxFlag1..auxFlag6
        REG_AUX_VALUE = 0x05,   // 2 words
        REG_AUX_BYTES = 0x07,   // auxByte1..auxByte6, one word each
        REG_AUX_WORD = 0x0D,
        REG_CH_FLAGS = 0x0E,    // 4 words: channel mask of auxChFlags
        REG_STATUS = 0x20,      // core status word (read)
        REG_NCHIPS = 0x21,      // TDC chips (read)
        REG_CHIPS = 0x28,       // per chip: flags (bit 0 PLL lock, bit 1 DLL lock), error bits, overflows (2 words)
        REG_COUNT = 0x48,
    };
    static constexpr quint16 CHIP_WORDS = 4;
    static constexpr quint16 MAX_CHIPS = (REG_COUNT - REG_CHIPS) / CHIP_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::TdcCore}; }

    bool init() override;

    // Refuses (nothing written) a channel flag outside channels 0..63.
    bool writeConfig(const TdcCoreConfig &config);
    std::optional<TdcCoreStatus> readStatus() const;

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
    bool readModularStatus(ModularDeviceStatus *status) override;
};
