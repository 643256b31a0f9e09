#pragma once
// Gate and cycle counters of a counter and histogram unit: which gates are active, and per gate its
// counters, last start and end, current gate time and cycle period.

#include "BaseDeviceModule.h"
#include "HovSdbIds.h"
#include "HovStatusBlocks.h"

#include <optional>

class HovCycleCountersModule : public BaseDeviceModule<HovCycleCountersModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NGATES = 0x00,
        REG_CUR_STATES = 0x01, // 4 words
        REG_GATES = 0x10,      // one record per gate
    };
    // Word offsets inside a gate record.
    enum GateReg : quint16 {
        GATE_ACTIVE_CNT = 0,     // 2 words
        GATE_FULL_CNT = 2,       // 2 words
        GATE_LAST_START = 4,     // 4 words, ns since the epoch
        GATE_LAST_END = 8,       // 4 words, ns since the epoch
        GATE_TIME_FLAGS = 12,    // HovGateStatus::TIME_*
        GATE_CNT = 13,           // 2 words
        GATE_CUR_TIME = 15,      // 4 words, ns
        GATE_OPEN = 19,
        GATE_CYCLE_PERIOD = 20,  // 4 words, ns
        GATE_CYCLE_PERIOD_VALID = 24,
    };
    static constexpr quint16 GATE_RECORD_WORDS = 32;
    static constexpr int MAX_GATES = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {HovSdbIds::HovCycleCounters}; }

    bool init() override;

    bool readStatus(HovCycleStatus *status) const;
    std::optional<HovCycleStatus> readStatus() const;
};
