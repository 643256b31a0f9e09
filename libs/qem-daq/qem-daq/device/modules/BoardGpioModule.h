#pragma once
// General-purpose board settings of a digitizer (among them the ADC gain): one record of two flags
// per GPIO channel.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class BoardGpioModule : public BaseDeviceModule<BoardGpioModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NCH = 0x00,      // GPIO channel count (read)
        REG_CHANNELS = 0x10, // two words per channel: auxFlag1, auxFlag2
        REG_COUNT = 0x30,
    };
    static constexpr quint16 CHANNEL_WORDS = 2;
    static constexpr quint16 MAX_CHANNELS = (REG_COUNT - REG_CHANNELS) / CHANNEL_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::BoardGpio}; }

    bool init() override;

    std::optional<quint16> channelCount() const { return m_nCh; }
    // Refuses (nothing written) a channel the block does not have.
    bool writeConfig(const BoardGpioConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

private:
    std::optional<quint16> m_nCh;
};
