#pragma once
// The physical-trigger block of a trigger/readout controller: the trigger settings with their
// channels, the RC trigger, the spill settings, the spill status and the counter tables, which the
// block keeps in the board's memory. Its build information gives the channel counts.

#include "BaseDeviceModule.h"

#include <lib-common/PhysicalTriggerStatus.h>
#include <lib-common/TriggerBlocks.h>

#include <functional>

class PhysicalTriggerModule : public BaseDeviceModule<PhysicalTriggerModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_ID = 0x00,             // BLOCK_ID
        REG_BUILD_NCH = 0x01,      // low byte physical-trigger channels, high byte auxiliary channels
        REG_CTRL = 0x02,           // CTRL_*
        REG_CLEAR = 0x03,          // write 1: the counters restart from 0
        REG_MATCH_WIN = 0x04,
        REG_TRIG_DELAY = 0x05,
        REG_L0_EXTEND = 0x06,
        REG_LATENCY = 0x07,
        REG_READ_POINTS = 0x08,
        REG_START_MASK = 0x09,     // 2 words
        REG_READ_MASK = 0x0B,      // 2 words
        REG_CALIB_CTRL = 0x0D,     // bit 0: enabled
        REG_CALIB_PERIOD = 0x0E,   // 2 words, 8 ns ticks
        REG_CALIB_COUNT = 0x10,
        REG_CALIB_OFFSET = 0x11,   // 2 words, 8 ns ticks
        REG_RC_AUX_WORD1 = 0x13,
        REG_RC_AUX_WORD2 = 0x14,
        REG_RC_RATE = 0x15,        // 3 rates of 2 words each, mHz (auxReal1..3)
        REG_SPILL_CFG = 0x20,      // auxValue1..7 of 2 words each
        REG_SPILL_FLAG = 0x2E,     // auxFlag
        REG_SPILL_COUNT = 0x30,    // 2 words (read)
        REG_SPILL_CUR_TIME = 0x32, // 2 words, ms (read)
        REG_SPILL_FLAGS = 0x34,    // low five bits: phase (read)
        REG_SPILL_LAST_TAI = 0x35, // 4 words, time code (read)
        REG_CNT_ADDR = 0x3A,       // 2 words: memory word address of the counter tables (read)
        REG_CNT_PER_TYPE = 0x3C,   // counters per table (read)
        REG_CHANNELS = 0x40,       // CHANNEL_WORDS per channel: flags, reducFactor, beforeTime, afterTime
    };
    static constexpr quint16 BLOCK_ID = 0x5954;
    static constexpr quint16 CTRL_CH_WAVEFORM_EN = 0x0001;
    static constexpr quint16 CTRL_OSC_DELAYED = 0x0002;
    static constexpr quint16 CHANNEL_WORDS = 4;
    static constexpr int MAX_CHANNELS = 64;
    static constexpr quint16 REG_COUNT = REG_CHANNELS + MAX_CHANNELS * CHANNEL_WORDS;
    // Tables in the memory, in DevCountersTypes order from 1: counter k, channel ch at
    // ((type - 1) * counters + k) * channels + ch, two words each (low first).
    static constexpr int TABLE_TYPES = 3;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::PhysicalTrigger}; }

    // Reads the build information; false when the board does not list the block or it does not read.
    bool init() override;
    void deinit() override;

    // The build information has been read.
    bool isValid() const { return m_valid; }
    quint8 auxNch() const { return m_auxNch; }
    quint8 phyNch() const { return m_phyNch; }

    // Every setting of the block in one batch; channels beyond the board's count are not written.
    bool writeConfig(const PhysicalTriggerConfig &config) const;
    // The spill status and the three counter tables.
    bool readStatus(PhysicalTriggerStatus *status) const;
    // Restarts the counters.
    bool softClear() const;

    // The writes of every setting, at offsets from the block's base, for the first `channels`
    // channels.
    static tarnu::RegOpVector configWrites(const PhysicalTriggerConfig &config, int channels);
    // The settings that registers read through `reg` (offsets from the base) hold; names stay empty.
    static PhysicalTriggerConfig configFromRegisters(const std::function<quint16(quint16)> &reg, int channels);
    // An RC-trigger rate in Hz as its register value (mHz, 0 for anything not positive).
    static quint32 rateToMilliHz(double hz);

private:
    bool m_valid = false;
    quint8 m_auxNch = 0;
    quint8 m_phyNch = 0;
    quint32 m_countersAddr = 0;
    quint16 m_countersPerType = 0;
};
