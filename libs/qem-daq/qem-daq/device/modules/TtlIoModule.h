#pragma once
// TTL input/output block of a digitizer: one 16-bit register image per TTL register. At power-up
// the registers hold the board's start-up setting, which readConfig reports.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class TtlIoModule : public BaseDeviceModule<TtlIoModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NREGS = 0x00, // number of TTL registers (read)
        REG_REGS = 0x10,  // the register images
        REG_COUNT = 0x20,
    };
    static constexpr quint16 MAX_REGS = REG_COUNT - REG_REGS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::TtlIo}; }

    bool init() override;

    std::optional<quint16> registerCount() const { return m_nRegs; }
    // The register images the board holds now; empty when the read fails.
    std::optional<TtlIoConfig> readConfig() const;
    // Writes the images in order; refuses (nothing written) more images than the board has.
    bool writeConfig(const TtlIoConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

private:
    std::optional<quint16> m_nRegs;
};
