#pragma once
// Threshold DAC block: AD5328 chips of eight 12-bit outputs each.

#include "BaseDeviceModule.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class Ad5328Module : public BaseDeviceModule<Ad5328Module>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NCHIPS = 0x00,
        REG_CHIPS = 0x10, // one chip record per chip
    };
    // A chip record: control word (bit 0 enabled, bit 1 auxFlag), then the codes of outputs 0..7.
    static constexpr quint16 CHIP_RECORD_WORDS = 16;
    static constexpr quint16 CHIP_CODES = 8;
    static constexpr quint16 OUTPUTS_PER_CHIP = 8;
    static constexpr int MAX_CODE = 4095;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Ad5328}; }

    bool init() override;

    std::optional<quint16> chipCount() const { return m_nChips; }
    // Refuses (nothing written) a chip, output or code the block does not have.
    bool writeConfig(const Ad5328Config &config);

private:
    std::optional<quint16> m_nChips;
};
