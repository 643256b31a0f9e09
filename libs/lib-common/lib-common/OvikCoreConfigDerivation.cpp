// How the settings of a time-and-charge digitizer turn into the blocks of its modules. The layout
// of the derived words is ours (docs/ovik-board.md); every derivation overwrites its whole block.

#include "ConfigBlocks.h"

namespace {

// Every board of the family has 16 channels; the boards' blocks are 16 wide.
constexpr int FamilyChannels = 16;

// GPIO channel 0 selects the ADC gain (auxFlag1: 1 for gain x4).
constexpr int GpioGainChannel = 0;

constexpr int HitCoreLeadingEdgeBit = 16;
constexpr int HitCoreTrailingEdgeBit = 17;

bool trigEnabled(const OvikCoreConfig &config, int ch)
{
    return config.trigEn.value(ch, OvikCoreConfig::DEF_TRIG_EN);
}

} // namespace

void OvikCoreConfig::makeTdcCoreConfig(TdcCoreConfig *config, DeviceId deviceId) const
{
    if (!config)
        return;
    TdcCoreConfig derived;
    derived.latency = latency;
    derived.matchWin = matchWin;
    derived.auxFlag1 = hptdcHeaderEn ? 1 : 0;
    derived.auxFlag2 = hptdcTrailerEn ? 1 : 0;
    derived.auxFlag3 = leadingEdgeEn ? 1 : 0;
    derived.auxFlag4 = trailingEdgeEn ? 1 : 0;
    for (int ch = 0; ch < getNumberOfChannels(deviceId); ++ch)
        derived.auxChFlags.insert(ch, trigEnabled(*this, ch));
    *config = derived;
}

void OvikCoreConfig::makeWaveRecConfig(WaveRecConfig *config, DeviceId deviceId) const
{
    if (!config)
        return;
    WaveRecConfig derived;
    // The windows and the zero suppression are edited on the recorder's block itself.
    derived.zsMode = config->zsMode;
    derived.preWin = config->preWin;
    derived.win = config->win;
    for (int ch = 0; ch < getNumberOfChannels(deviceId); ++ch)
        derived.auxChFlags1.insert(ch, trigEnabled(*this, ch));
    *config = derived;
}

void OvikCoreConfig::makeWaveTrigConfig(WaveTrigConfig *config) const
{
    if (!config)
        return;
    WaveTrigConfig derived;
    for (int ch = 0; ch < FamilyChannels; ++ch) {
        WaveTrigChannelConfig channel;
        channel.auxValue = thresholds.value(ch, 0);
        channel.auxFlag = trigEnabled(*this, ch) ? 1 : 0;
        derived.channels.insert(ch, channel);
    }
    *config = derived;
}

void OvikCoreConfig::makeHitCoreConfig(HitCoreConfig *config) const
{
    if (!config)
        return;
    quint64 word = 0;
    for (int ch = 0; ch < FamilyChannels; ++ch)
        if (trigEnabled(*this, ch))
            word |= quint64(1) << ch;
    if (leadingEdgeEn)
        word |= quint64(1) << HitCoreLeadingEdgeBit;
    if (trailingEdgeEn)
        word |= quint64(1) << HitCoreTrailingEdgeBit;
    config->auxLong = word;
}

void OvikCoreConfig::makeBoardGpioConfig(BoardGpioConfig *config) const
{
    if (!config)
        return;
    BoardGpioConfig derived;
    BoardGpioChannelConfig gain;
    gain.auxFlag1 = isGain4() ? 1 : 0;
    derived.insert(GpioGainChannel, gain);
    *config = derived;
}
