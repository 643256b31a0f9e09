#pragma once
// Run statistics of a board: a state word (run active, run finished) and its event counters.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/StatusBlocks.h>

#include <optional>

class RunStatModule : public BaseDeviceModule<RunStatModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_STATE = 0x00,    // 2 words: RunStatistic::StateBit
        REG_COUNTERS = 0x04, // 4 words per counter, in RunStatistic::CounterIndex order
        REG_COUNT = 0x20,
    };

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::RunStat}; }

    bool init() override;
    std::optional<RunStatistic> readStatus() const;

    bool readModularStatus(ModularDeviceStatus *status) override;
};
