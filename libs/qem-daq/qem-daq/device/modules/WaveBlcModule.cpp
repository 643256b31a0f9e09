/*
 * Writes baseline correction records and ADC offsets, reads the block's status, and samples
 * baselines into per-channel statistics. init() stores the channel count, and both write methods
 * refuse without it because it determines how many records exist and where the offsets start. The
 * two read methods take the count from the board instead, so they do not depend on the stored one.
 */
#include "WaveBlcModule.h"

namespace {

// The order of the array is the register layout of a record, which readStatus relies on when it
// picks words 4 to 7. Each 32-bit value goes low half first: 0x00012345 becomes 0x2345, then
// 0x0001.
void appendChannelRecord(tarnu::RegOpVector &ops, quint16 addr, const WaveBlcChannelConfig &ch)
{
    const quint16 words[WaveBlcModule::CHANNEL_RECORD_WORDS] = {
        quint16(quint32(ch.auxValue1)), quint16(quint32(ch.auxValue1) >> 16),
        quint16(quint32(ch.auxValue2)), quint16(quint32(ch.auxValue2) >> 16),
        ch.auxWord1,                    ch.auxWord2,
        ch.auxWord3,                    ch.baselineOffset};
    for (quint16 i = 0; i < WaveBlcModule::CHANNEL_RECORD_WORDS; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(addr + i), words[i]));
}

} // namespace

bool WaveBlcModule::init()
{
    // A failed init() must not leave an old count that would let the writes go ahead.
    m_nCh.reset();
    if (!init_impl())
        return false;
    quint16 nCh = 0;
    if (!regRead16(REG_NCH, &nCh))
        return false;
    m_nCh = nCh;
    return true;
}

bool WaveBlcModule::writeConfig(const WaveBlcConfig &config)
{
    if (!m_nCh)
        return false;
    tarnu::RegOpVector ops;
    appendChannelRecord(ops, REG_COMMON, config.common);
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_AUX_WORD, config.auxWord));
    // Every channel is written, so a channel whose entry was removed falls back to the common
    // record instead of keeping its former values.
    for (quint32 ch = 0; ch < *m_nCh; ++ch)
        appendChannelRecord(ops, quint16(REG_CHANNELS + ch * CHANNEL_RECORD_WORDS),
                            config.channels.value(int(ch), config.common));
    return regOpExecRebased(ops);
}

bool WaveBlcModule::writeAdcOffsets(const QVector<short> &offsets)
{
    if (!m_nCh)
        return false;
    tarnu::RegOpVector ops;
    ops.reserve(int(*m_nCh));
    // The offsets follow the last channel record, so their place moves with the channel count: 16
    // channels put them at 0x40 + 16 * 8 = 0xC0.
    const quint16 first = adcOffsetsOffset(*m_nCh);
    for (quint32 ch = 0; ch < *m_nCh; ++ch)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(first + ch), quint16(offsets.value(int(ch), 0))));
    return regOpExecRebased(ops);
}

std::optional<WaveBlcStatus> WaveBlcModule::readStatus() const
{
    quint16 ctrl = 0;
    quint16 nCh = 0;
    quint16 common[CHANNEL_RECORD_WORDS] = {};
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_CTRL, 0, &ctrl),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_NCH, 0, &nCh)};
    for (quint16 i = 0; i < CHANNEL_RECORD_WORDS; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_COMMON + i), 0, &common[i]));
    if (!regOpExecRebased(ops))
        return std::nullopt;
    WaveBlcStatus status;
    status.nCh = nCh;
    status.ctrl = ctrl;
    // These indexes match the record order used for writing: auxWord1, auxWord2, auxWord3 and
    // baselineOffset.
    status.regs.insert(WaveBlcStatus::Threshold, common[4]);
    status.regs.insert(WaveBlcStatus::Baseline, common[5]);
    status.regs.insert(WaveBlcStatus::Hysteresis, common[6]);
    status.regs.insert(WaveBlcStatus::Offset, common[7]);
    return status;
}

bool WaveBlcModule::readBaseline(MultichannelBaselineStats *stats, int sampleCount) const
{
    if (!stats || sampleCount <= 0 || sampleCount > 0xFFFF)
        return false;
    quint16 nCh = 0;
    if (!regRead16(REG_NCH, &nCh))
        return false;
    QMap<int, QVector<int>> samples;
    QVector<quint16> raw(sampleCount);
    // The channel selection must come before the sample reads in the batch, because the sampler
    // delivers the selected channel. The raw buffer is reused, so its samples are copied out
    // before the next channel overwrites them.
    for (int ch = 0; ch < nCh; ++ch) {
        tarnu::RegOpVector ops;
        ops.reserve(sampleCount + 1);
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_SAMPLE_CH, quint16(ch)));
        for (int i = 0; i < sampleCount; ++i)
            ops.append(tarnu::RegOp(tarnu::OpMode::Read, REG_SAMPLE, 0, &raw[i]));
        if (!regOpExecRebased(ops))
            return false;
        QVector<int> &values = samples[ch];
        values.reserve(sampleCount);
        // Samples are signed, so the raw word 0xFFFF becomes -1 rather than 65535.
        for (quint16 word : qAsConst(raw))
            values.append(qint16(word));
    }
    *stats = MultichannelBaselineStats(samples);
    return true;
}
