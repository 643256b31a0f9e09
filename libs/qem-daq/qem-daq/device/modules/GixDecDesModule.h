#pragma once
// Link decoder/deserializer block (DecDes): one record per link channel with its state bits, bit
// slip, input delay and receive code-error counter, read into the board status.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/StatusBlocks.h>

#include <optional>

class GixDecDesModule : public BaseDeviceModule<GixDecDesModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base; 0x00 to 0x05 are the block's build parameters.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,
        REG_CHANNELS = 0x10, // CH_WORDS per channel
    };
    // Word offsets inside a channel's record.
    enum ChWord : quint16 {
        CH_STATUS = 0,
        CH_BIT_SLIP = 1,
        CH_IDELAY = 2,
        CH_RX_CODE_ERR_CNT = 4, // 2 words, low first
        CH_WORDS = 8,
    };
    static constexpr int MAX_CH = 64;
    static constexpr quint16 REG_COUNT = REG_CHANNELS + MAX_CH * CH_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::GixDecDes}; }

    bool init() override;

    // The link channels of the block; empty before a successful init.
    std::optional<quint16> channelCount() const { return m_nch; }
    // Every channel's record in one batch; empty when the read fails.
    std::optional<GixDecDesStatus> readStatus() const;

    bool readModularStatus(ModularDeviceStatus *status) override;

private:
    std::optional<quint16> m_nch;
};
