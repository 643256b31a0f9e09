#pragma once
// The LEMO multiplexer of a digitizer: which signal it routes to its output and which its input
// carries, and the output choices the firmware was built with (their count and names).

#include "AdcLemoMuxBuildParams.h"
#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class AdcLemoMuxModule : public BaseDeviceModule<AdcLemoMuxModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base. A name is 16 bytes of text, two to a word, low byte
    // first, ended by the first zero byte.
    enum Reg : quint16 {
        REG_OUTPUT = 0x00,
        REG_INPUT = 0x01,
        REG_BP_AUX = 0x02,       // 2 words (read)
        REG_BP_OUT_COUNT = 0x04, // (read)
        REG_BP_NAMES = 0x10,     // NAME_WORDS words per output (read)
        REG_COUNT = 0x10 + 8 * 8,
    };
    static constexpr int MAX_OUTPUTS = 8;
    static constexpr int NAME_WORDS = 8;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::LemoMux}; }

    // Reads the build parameters (names of at most MAX_OUTPUTS outputs); empty when the read fails.
    bool init() override;

    // Writes the output and input selections; refuses (nothing written) one beyond 16 bits.
    bool writeConfig(const AdcLemoMuxCtrlConfig &config);
    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<AdcLemoMuxBuildParams> buildParams;
};
