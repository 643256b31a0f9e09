/*
 * Supplies the channel wiring of two threshold DAC chips through one shared builder, leaving the
 * making of the configuration to the base class.
 */
#include "OvikAd5328ConfigBuilder.h"

namespace {

// Output of each channel; channels 0-7 are on chip 0, 8-15 on chip 1.
constexpr int ChannelOutputs[16] = {3, 2, 1, 0, 4, 5, 6, 7, 0, 1, 2, 3, 7, 6, 5, 4};

} // namespace

const OvikAd5328ConfigBuilder &OvikAd5328ConfigBuilder::instance()
{
    static const OvikAd5328ConfigBuilder builder;
    return builder;
}

Ad5328Config OvikAd5328ConfigBuilder::build(const QMap<int, int> &levels) const
{
    return Ad5328ConfigBuilder::build(levels);
}

QPair<int, int> OvikAd5328ConfigBuilder::mapChannel(int ch) const
{
    if (ch < 0 || ch > 15)
        return {0, 0};
    // Channel 12 gives chip 12 / 8 = 1 and output 7.
    return {ch / 8, ChannelOutputs[ch]};
}
