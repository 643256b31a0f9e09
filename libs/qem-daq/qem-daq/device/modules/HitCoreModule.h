#pragma once
// Hit detection core of a digitizer: its 64-bit setting word and the states of the channel
// comparators (one bit per channel), sampled anew at each read.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <QVector>

class HitCoreModule : public BaseDeviceModule<HitCoreModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_CONFIG = 0x00,    // 4 words, low first
        REG_CMP_STATE = 0x08, // 4 words, low first; reading the first word samples the comparators
        REG_COUNT = 0x10,
    };
    // Largest number of samples one readCmpState takes.
    static constexpr quint32 MAX_STATE_READS = 4096;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::HitCore}; }

    bool init() override;

    bool writeConfig(const HitCoreConfig &config);
    // count comparator samples, one 64-bit word each; empty when the read fails or count is 0 or
    // above MAX_STATE_READS.
    QVector<quint64> readCmpState(quint32 count) const;

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
};
