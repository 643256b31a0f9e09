/*
 * Drives the physical-trigger block: init checks the block's id and caches the channel counts and
 * the place of the counter tables, which writeConfig and readStatus then rely on. configWrites and
 * configFromRegisters translate between settings and register values without touching the board
 * themselves, and they must agree on every address, width and unit. Settings go out as one batch.
 * A status read takes the spill registers first and the counter tables from board memory second,
 * and fills the caller's status only when both succeed.
 */
#include "PhysicalTriggerModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <cmath>
#include <limits>

bool PhysicalTriggerModule::init()
{
    // Cleared first, so readStatus refuses to run on values from an earlier init if this one
    // fails.
    m_valid = false;
    if (!init_impl())
        return false;
    quint16 words[6] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_ID, &words[0], 2);
    // Three consecutive registers: the table address in two words, then the counters per table.
    tarnu::appendReadWords(ops, REG_CNT_ADDR, &words[2], 3);
    // init_impl() has succeeded by now, so a failed read or a wrong id has to take the initialized
    // state back.
    if (!regOpExecRebased(ops) || words[0] != BLOCK_ID) {
        setInitialized(false);
        return false;
    }
    // Example: 0x0210 means 16 trigger channels and 2 auxiliary ones. The cap keeps the channel
    // records within the register map.
    m_phyNch = quint8(qMin<int>(words[1] & 0xFF, MAX_CHANNELS));
    m_auxNch = quint8(words[1] >> 8);
    m_countersAddr = quint32(tarnu::joinWords(&words[2], 2));
    m_countersPerType = words[4];
    m_valid = true;
    return true;
}

void PhysicalTriggerModule::deinit()
{
    m_valid = false;
    m_auxNch = 0;
    m_phyNch = 0;
    m_countersAddr = 0;
    m_countersPerType = 0;
    BaseDeviceModule::deinit();
}

quint32 PhysicalTriggerModule::rateToMilliHz(double hz)
{
    // NaN, infinity, zero and negative rates all become 0.
    if (!std::isfinite(hz) || hz <= 0)
        return 0;
    const double milli = std::round(hz * 1000.0);
    // Limit before the cast, because converting a double beyond the quint32 range is undefined.
    // 2.5 Hz gives 2500; rates from about 4.29 MHz up give the maximum.
    return milli >= double(std::numeric_limits<quint32>::max()) ? std::numeric_limits<quint32>::max() : quint32(milli);
}

tarnu::RegOpVector PhysicalTriggerModule::configWrites(const PhysicalTriggerConfig &config, int channels)
{
    using tarnu::OpMode;
    using tarnu::RegOp;
    tarnu::RegOpVector ops;
    quint16 ctrl = 0;
    if (config.chWaveformEn)
        ctrl |= CTRL_CH_WAVEFORM_EN;
    if (config.oscDelayed)
        ctrl |= CTRL_OSC_DELAYED;
    ops << RegOp(OpMode::Write, REG_CTRL, ctrl) << RegOp(OpMode::Write, REG_MATCH_WIN, config.matchWin)
        << RegOp(OpMode::Write, REG_TRIG_DELAY, config.trigDelay) << RegOp(OpMode::Write, REG_L0_EXTEND, config.l0Extend)
        << RegOp(OpMode::Write, REG_LATENCY, config.latency) << RegOp(OpMode::Write, REG_READ_POINTS, config.readPoints);
    tarnu::appendWriteWords(ops, REG_START_MASK, config.startMask, 2);
    tarnu::appendWriteWords(ops, REG_READ_MASK, config.readMask, 2);

    const CalibrationTriggerConfig &calib = config.calibTrigger;
    ops << RegOp(OpMode::Write, REG_CALIB_CTRL, calib.enabled ? 1 : 0);
    tarnu::appendWriteWords(ops, REG_CALIB_PERIOD, calib.period, 2);
    ops << RegOp(OpMode::Write, REG_CALIB_COUNT, calib.count);
    tarnu::appendWriteWords(ops, REG_CALIB_OFFSET, calib.offset, 2);

    const RcTrigConfig &rc = config.rcTrig;
    ops << RegOp(OpMode::Write, REG_RC_AUX_WORD1, rc.auxWord1) << RegOp(OpMode::Write, REG_RC_AUX_WORD2, rc.auxWord2);
    const double rates[3] = {rc.auxReal1, rc.auxReal2, rc.auxReal3};
    // Each rate takes two words, so the three start at 0x15, 0x17 and 0x19.
    for (int i = 0; i < 3; ++i)
        tarnu::appendWriteWords(ops, quint16(REG_RC_RATE + 2 * i), rateToMilliHz(rates[i]), 2);

    const SpillConfig &spill = config.spill;
    const quint32 spillValues[7] = {spill.auxValue1, spill.auxValue2, spill.auxValue3, spill.auxValue4,
                                    spill.auxValue5, spill.auxValue6, spill.auxValue7};
    for (int i = 0; i < 7; ++i)
        tarnu::appendWriteWords(ops, quint16(REG_SPILL_CFG + 2 * i), spillValues[i], 2);
    ops << RegOp(OpMode::Write, REG_SPILL_FLAG, spill.auxFlag);

    // The shorter of the list and the channel count wins: 20 entries on a 16-channel board write
    // 16 records, and channels without an entry keep their registers.
    const int written = qBound(0, qMin(config.channels.size(), channels), MAX_CHANNELS);
    for (int ch = 0; ch < written; ++ch) {
        const PhysicalTriggerChConfig &c = config.channels.at(ch);
        // Channel 3 starts at 0x40 + 3 * 4 = 0x4C.
        const quint16 base = quint16(REG_CHANNELS + ch * CHANNEL_WORDS);
        ops << RegOp(OpMode::Write, base, c.flags) << RegOp(OpMode::Write, quint16(base + 1), c.reducFactor)
            << RegOp(OpMode::Write, quint16(base + 2), c.beforeTime)
            << RegOp(OpMode::Write, quint16(base + 3), c.afterTime);
    }
    return ops;
}

PhysicalTriggerConfig PhysicalTriggerModule::configFromRegisters(const std::function<quint16(quint16)> &reg,
                                                                  int channels)
{
    // Joins consecutive registers low word first: 0x0001 then 0x0002 gives 0x00020001.
    const auto words = [&](quint16 addr, int count) {
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value |= quint64(reg(quint16(addr + i))) << (16 * i);
        return value;
    };
    PhysicalTriggerConfig config;
    const quint16 ctrl = reg(REG_CTRL);
    config.chWaveformEn = ctrl & CTRL_CH_WAVEFORM_EN;
    config.oscDelayed = ctrl & CTRL_OSC_DELAYED;
    config.matchWin = reg(REG_MATCH_WIN);
    config.trigDelay = reg(REG_TRIG_DELAY);
    config.l0Extend = reg(REG_L0_EXTEND);
    config.latency = reg(REG_LATENCY);
    config.readPoints = reg(REG_READ_POINTS);
    config.startMask = quint32(words(REG_START_MASK, 2));
    config.readMask = quint32(words(REG_READ_MASK, 2));
    config.calibTrigger.enabled = reg(REG_CALIB_CTRL) & 1;
    config.calibTrigger.period = quint32(words(REG_CALIB_PERIOD, 2));
    config.calibTrigger.count = reg(REG_CALIB_COUNT);
    config.calibTrigger.offset = quint32(words(REG_CALIB_OFFSET, 2));
    config.rcTrig.auxWord1 = reg(REG_RC_AUX_WORD1);
    config.rcTrig.auxWord2 = reg(REG_RC_AUX_WORD2);
    // The registers hold mHz, so a written rate comes back rounded to 0.001 Hz and limited to the
    // range of rateToMilliHz().
    config.rcTrig.auxReal1 = double(words(REG_RC_RATE, 2)) / 1000.0;
    config.rcTrig.auxReal2 = double(words(REG_RC_RATE + 2, 2)) / 1000.0;
    config.rcTrig.auxReal3 = double(words(REG_RC_RATE + 4, 2)) / 1000.0;
    quint32 *spillValues[7] = {&config.spill.auxValue1, &config.spill.auxValue2, &config.spill.auxValue3,
                               &config.spill.auxValue4, &config.spill.auxValue5, &config.spill.auxValue6,
                               &config.spill.auxValue7};
    for (int i = 0; i < 7; ++i)
        *spillValues[i] = quint32(words(quint16(REG_SPILL_CFG + 2 * i), 2));
    config.spill.auxFlag = quint8(reg(REG_SPILL_FLAG));
    // The size comes from the argument, not from the registers, so the caller must pass a count
    // that reg can serve.
    config.channels.resize(qBound(0, channels, int(MAX_CHANNELS)));
    for (int ch = 0; ch < config.channels.size(); ++ch) {
        PhysicalTriggerChConfig &c = config.channels[ch];
        const quint16 base = quint16(REG_CHANNELS + ch * CHANNEL_WORDS);
        c.flags = reg(base);
        c.reducFactor = reg(quint16(base + 1));
        c.beforeTime = reg(quint16(base + 2));
        c.afterTime = reg(quint16(base + 3));
    }
    return config;
}

bool PhysicalTriggerModule::writeConfig(const PhysicalTriggerConfig &config) const
{
    tarnu::RegOpVector ops = configWrites(config, m_phyNch);
    return regOpExecRebased(ops);
}

bool PhysicalTriggerModule::readStatus(PhysicalTriggerStatus *status) const
{
    if (!status || !m_valid)
        return false;
    quint16 words[9] = {};
    tarnu::RegOpVector ops;
    // Nine consecutive registers from 0x30 to 0x38: count (2), time (2), flags (1) and time code
    // (4).
    tarnu::appendReadWords(ops, REG_SPILL_COUNT, words, 9);
    if (!regOpExecRebased(ops))
        return false;
    SpillStatus spill;
    spill.count = quint32(tarnu::joinWords(&words[0], 2));
    spill.curSpillTimeMs = quint32(tarnu::joinWords(&words[2], 2));
    spill.flags = quint8(words[4]);
    spill.lastSpillTaiCode = tarnu::joinWords(&words[5], 4);

    BaseDevCountersMap counters;
    const int perType = m_countersPerType;
    const int channels = m_phyNch;
    const quint32 tableWords = quint32(perType * channels * 2);
    // With no counters or no channels the memory read is skipped and the map stays empty; that
    // still counts as success.
    if (tableWords > 0) {
        QVector<quint32> memory;
        if (!memReadBlk(m_countersAddr, tableWords * TABLE_TYPES, &memory))
            return false;
        for (int t = 0; t < TABLE_TYPES; ++t) {
            BaseDevCounters table;
            for (int k = 0; k < perType; ++k) {
                QMap<int, unsigned long long> &counts = table[k];
                for (int ch = 0; ch < channels; ++ch) {
                    // With 4 counters and 16 channels, t = 1, k = 2, ch = 3 is at 2 * ((1 * 4 + 2)
                    // * 16 + 3) = 198, and its high word at 199.
                    const int at = 2 * ((t * perType + k) * channels + ch);
                    counts.insert(ch, quint64(memory.at(at)) | (quint64(memory.at(at + 1)) << 32));
                }
            }
            counters.insert(DevCountersTypes(t + 1), table);
        }
    }
    status->spillStatus = spill;
    status->counters = counters;
    return true;
}

bool PhysicalTriggerModule::softClear() const
{
    return regWrite16(REG_CLEAR, 1);
}
