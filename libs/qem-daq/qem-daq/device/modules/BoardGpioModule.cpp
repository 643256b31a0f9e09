/*
 * Turns a map of channel settings into register writes, two flag words per channel. init() reads
 * the channel count, and writeConfig() refuses to work until that has succeeded.
 */
#include "BoardGpioModule.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool BoardGpioModule::init()
{
    m_nCh.reset();
    if (!init_impl())
        return false;
    quint16 nCh = 0;
    if (!regRead16(REG_NCH, &nCh))
        return false;
    m_nCh = qMin(nCh, MAX_CHANNELS);
    return true;
}

bool BoardGpioModule::writeConfig(const BoardGpioConfig &config)
{
    if (!m_nCh)
        return false;
    tarnu::RegOpVector ops;
    // Writes are collected here and sent after the loop, so one bad channel stops them all;
    // channels absent from the map keep their flags. Channel 3 lands at 0x10 + 3 * 2 = 0x16 and
    // 0x17.
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        if (it.key() < 0 || it.key() >= *m_nCh) {
            qWarning("BoardGpio: no channel %d (the block has %d)", it.key(), int(*m_nCh));
            return false;
        }
        const quint16 base = quint16(REG_CHANNELS + it.key() * CHANNEL_WORDS);
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, base, it->auxFlag1));
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 1), it->auxFlag2));
    }
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool BoardGpioModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.boardGpioConfig == cache.boardGpioConfig)
        return true;
    return writeConfig(config.boardGpioConfig);
}
