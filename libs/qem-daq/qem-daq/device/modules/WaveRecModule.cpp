/*
 * Reads the ADC build parameters once at initialisation and writes the recorder settings as a
 * single batch. The channel maps take two forms on the board: flags are packed into 64-bit masks,
 * while values get one register per channel. Channel checks happen while the batch is being built,
 * and it runs only at the end, so a refusal at any point writes nothing. The modular write skips
 * the batch when the settings equal the cached ones, unless a full write is requested.
 */
#include "WaveRecModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

namespace {

// A channel mask of a per-channel flag map; false when a channel lies outside the mask.
bool channelMask(const QMap<int, bool> &flags, quint64 *mask)
{
    *mask = 0;
    // On a bad channel the mask may be partly filled, so the caller must discard it.
    for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
        if (it.key() < 0 || it.key() >= WaveRecModule::MASK_CHANNELS)
            return false;
        // The 64-bit 1 is needed for channels above 31; channels 1 and 33 together give
        // 0x200000002.
        if (it.value())
            *mask |= quint64(1) << it.key();
    }
    return true;
}

} // namespace

bool WaveRecModule::init()
{
    adcBuildParams.reset();
    if (!init_impl())
        return false;
    // The parameters fill registers 0x00 to 0x08 without gaps, so one read covers them and an
    // index into words equals the register offset.
    quint16 words[9] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_BP_NCH, words, 9);
    if (!regOpExecRebased(ops))
        return false;
    AdcBuildParams params;
    params.nCh = qint32(tarnu::joinWords(&words[0], 2));
    // Only the low byte of each of these three registers is kept.
    params.adcBits = quint8(words[2]);
    params.adcLanes = quint8(words[3]);
    params.adcChips = quint8(words[4]);
    params.maxLatency = qint32(tarnu::joinWords(&words[5], 2));
    params.maxWindowSize = qint32(tarnu::joinWords(&words[7], 2));
    adcBuildParams = params;
    return true;
}

bool WaveRecModule::writeConfig(const WaveRecConfig &config)
{
    tarnu::RegOpVector ops;
    tarnu::appendWriteWords(ops, REG_ZS_MODE, config.zsMode, 2);
    tarnu::appendWriteWords(ops, REG_PRE_WIN, config.preWin, 2);
    tarnu::appendWriteWords(ops, REG_WIN, config.win, 2);
    tarnu::appendWriteWords(ops, REG_AUX_VALUE1, config.auxValue1, 2);
    tarnu::appendWriteWords(ops, REG_AUX_VALUE2, config.auxValue2, 2);
    const QMap<int, bool> *flagMaps[] = {&config.auxChFlags1, &config.auxChFlags2, &config.auxChFlags3,
                                         &config.auxChFlags4};
    // The masks start at 0x20, 0x24, 0x28 and 0x2C. Each is written in full, so a channel missing
    // from a map has its flag cleared.
    for (int i = 0; i < 4; ++i) {
        quint64 mask = 0;
        if (!channelMask(*flagMaps[i], &mask)) {
            qWarning("WaveRec: channel flags outside channels 0..%d", MASK_CHANNELS - 1);
            return false;
        }
        tarnu::appendWriteWords(ops, quint16(REG_CH_FLAGS + 4 * i), mask, 4);
    }
    // Unlike the flags, values are written just for the listed channels; the other registers keep
    // what they hold. Channel 5 goes to 0x35.
    for (auto it = config.auxChValues.cbegin(); it != config.auxChValues.cend(); ++it) {
        if (it.key() < 0 || it.key() >= MASK_CHANNELS) {
            qWarning("WaveRec: no channel %d", it.key());
            return false;
        }
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_CH_VALUES + it.key()), quint16(it.value())));
    }
    return regOpExecRebased(ops);
}

bool WaveRecModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.waveRecConfig == cache.waveRecConfig)
        return true;
    return writeConfig(config.waveRecConfig);
}
