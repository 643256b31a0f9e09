/*
 * Turns a core configuration into one batch of register writes, and reads the core and chip status
 * back in two steps. Everything is checked and packed in memory first, so a refused configuration
 * never reaches the board. The modular entry points wrap these two paths: a write is skipped when
 * the block's settings equal the cached ones and no full write is asked for, and a failed read
 * leaves the status entry empty.
 */
#include "TdcCoreModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QDebug>

bool TdcCoreModule::init()
{
    return init_impl();
}

bool TdcCoreModule::writeConfig(const TdcCoreConfig &config)
{
    quint64 mask = 0;
    // A channel that is absent or false ends up as a 0 bit, so the mask always describes all 64
    // channels: channels 0 and 5 alone give 0x21.
    for (auto it = config.auxChFlags.cbegin(); it != config.auxChFlags.cend(); ++it) {
        if (it.key() < 0 || it.key() >= 64) {
            qWarning("TdcCore: no channel %d", it.key());
            return false;
        }
        if (it.value())
            mask |= quint64(1) << it.key();
    }
    const quint8 flags[] = {config.auxFlag1, config.auxFlag2, config.auxFlag3,
                            config.auxFlag4, config.auxFlag5, config.auxFlag6};
    // Any non-zero flag value counts as set, so auxFlag1 and auxFlag3 alone give 0x05.
    quint16 flagWord = 0;
    for (int i = 0; i < 6; ++i)
        if (flags[i])
            flagWord |= quint16(1u << i);
    const quint8 bytes[] = {config.auxByte1, config.auxByte2, config.auxByte3,
                            config.auxByte4, config.auxByte5, config.auxByte6};
    tarnu::RegOpVector ops;
    tarnu::appendWriteWords(ops, REG_LATENCY, config.latency, 2);
    tarnu::appendWriteWords(ops, REG_MATCH_WIN, config.matchWin, 2);
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_FLAGS, flagWord));
    tarnu::appendWriteWords(ops, REG_AUX_VALUE, quint32(config.auxValue), 2);
    for (int i = 0; i < 6; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_AUX_BYTES + i), bytes[i]));
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_AUX_WORD, config.auxWord));
    tarnu::appendWriteWords(ops, REG_CH_FLAGS, mask, 4);
    return regOpExecRebased(ops);
}

std::optional<TdcCoreStatus> TdcCoreModule::readStatus() const
{
    // The status word and the chip count are neighbours, so one read gets both. It has to run
    // first because the count sizes the second read.
    quint16 head[2] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_STATUS, head, 2);
    if (!regOpExecRebased(ops))
        return std::nullopt;
    // The register window has room for (0x48 - 0x28) / 4 = 8 chips, so a reported count of 12 is
    // read as 8 and the read stays inside the block.
    const int chips = qMin<int>(head[1], MAX_CHIPS);
    // The read operations point into this buffer, so it must not be resized before the batch has
    // run.
    QVector<quint16> words(chips * CHIP_WORDS);
    ops.clear();
    if (chips > 0) {
        tarnu::appendReadWords(ops, REG_CHIPS, words.data(), words.size());
        if (!regOpExecRebased(ops))
            return std::nullopt;
    }
    TdcCoreStatus status;
    status.status = head[0];
    for (int chip = 0; chip < chips; ++chip) {
        const quint16 *w = &words[chip * CHIP_WORDS];
        HptdcStatus hptdc;
        hptdc.pllLocked = w[0] & 0x1;
        hptdc.dllLocked = w[0] & 0x2;
        hptdc.errorBits = w[1];
        hptdc.fifoOverflows = quint32(tarnu::joinWords(&w[2], 2));
        status.hptdcStatus.append(hptdc);
    }
    return status;
}

bool TdcCoreModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.tdcCoreConfig == cache.tdcCoreConfig)
        return true;
    return writeConfig(config.tdcCoreConfig);
}

bool TdcCoreModule::readModularStatus(ModularDeviceStatus *status)
{
    status->tdcCoreStatus = readStatus();
    return status->tdcCoreStatus.has_value();
}
