#pragma once
// Preamplifier DAC block of a digitizer: an AD5622 with the preamplifier's version, its baseline
// and its level.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

class Ad5622Module : public BaseDeviceModule<Ad5622Module>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_VERSION = 0x00, // 0: no preamplifier
        REG_BASELINE = 0x01,
        REG_LEVEL = 0x02,
        REG_COUNT = 0x04,
    };
    static constexpr int MAX_CODE = 4095;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Ad5622}; }

    bool init() override;

    // Version 0 writes only the version: there is no preamplifier to set. Refuses (nothing
    // written) a baseline or level beyond 12 bits.
    bool writeConfig(const Ad5622Config &config);
    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
};
