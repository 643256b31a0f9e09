/*
 * Writes the common trigger settings and a record for every channel in one batch, using the
 * channel count that init() reads from the board. Entries are checked against that count before
 * anything is queued. A modular write is skipped if the settings match the cache and no full write
 * is requested.
 */
#include "WaveTrigModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool WaveTrigModule::init()
{
    // With a count of 0, a failed init() leaves no channel for which writeConfig would accept an
    // entry.
    m_nCh = 0;
    if (!init_impl())
        return false;
    quint16 n = 0;
    if (!regRead16(REG_NCH, &n))
        return false;
    // There is room for (0x50 - 0x10) / 4 = 16 records, which caps the reported count.
    m_nCh = qMin(n, MAX_CHANNELS);
    return true;
}

bool WaveTrigModule::writeConfig(const WaveTrigConfig &config)
{
    if (!isInitialized())
        return false;
    // The map is sorted by key, so checking its first and last keys covers all entries. The empty
    // test must come first, since an empty map has neither.
    if (!config.channels.isEmpty() && (config.channels.firstKey() < 0 || config.channels.lastKey() >= m_nCh)) {
        qWarning("WaveTrig: channel entries outside 0..%d", int(m_nCh) - 1);
        return false;
    }
    tarnu::RegOpVector ops;
    tarnu::appendWriteWords(ops, REG_AUX_VALUE, config.auxValue, 2);
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_AUX_WORD, config.auxWord));
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_FLAGS,
                            quint16((config.auxFlag1 ? 1 : 0) | (config.auxFlag2 ? 2 : 0))));
    for (int ch = 0; ch < m_nCh; ++ch) {
        const WaveTrigChannelConfig record = config.channels.value(ch);
        // Records are four words apart, so channel 3 starts at 0x10 + 3 * 4 = 0x1C.
        const quint16 base = quint16(REG_CHANNELS + ch * CHANNEL_WORDS);
        tarnu::appendWriteWords(ops, base, quint32(record.auxValue), 2);
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 2), record.auxWord));
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 3), record.auxFlag));
    }
    return regOpExecRebased(ops);
}

bool WaveTrigModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.waveTrigConfig == cache.waveTrigConfig)
        return true;
    return writeConfig(config.waveTrigConfig);
}
