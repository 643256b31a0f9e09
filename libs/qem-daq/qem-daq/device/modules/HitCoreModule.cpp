/*
 * Writes the hit core's 64-bit setting and collects series of comparator samples. Both are carried
 * out as batches of 16-bit register operations, and neither needs a value stored by init(). The
 * modular override skips an unchanged setting unless a full write is requested.
 */
#include "HitCoreModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>

bool HitCoreModule::init()
{
    return init_impl();
}

bool HitCoreModule::writeConfig(const HitCoreConfig &config)
{
    tarnu::RegOpVector ops;
    tarnu::appendWriteWords(ops, REG_CONFIG, config.auxLong, 4);
    return regOpExecRebased(ops);
}

QVector<quint64> HitCoreModule::readCmpState(quint32 count) const
{
    // The upper limit bounds the batch to 4096 * 4 = 16384 word reads and keeps the int
    // conversions below in range.
    if (count == 0 || count > MAX_STATE_READS)
        return {};
    QVector<quint16> words(int(count) * 4);
    tarnu::RegOpVector ops;
    ops.reserve(words.size());
    // Each pass reads the same four registers into its own part of the buffer, so count = 3 gives
    // three successive samples in 12 words.
    for (quint32 i = 0; i < count; ++i)
        tarnu::appendReadWords(ops, REG_CMP_STATE, &words[int(i) * 4], 4);
    if (!regOpExecRebased(ops))
        return {};
    QVector<quint64> states;
    states.reserve(int(count));
    for (quint32 i = 0; i < count; ++i)
        states.append(tarnu::joinWords(&words[int(i) * 4], 4));
    return states;
}

bool HitCoreModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.hitCoreConfig == cache.hitCoreConfig)
        return true;
    return writeConfig(config.hitCoreConfig);
}
