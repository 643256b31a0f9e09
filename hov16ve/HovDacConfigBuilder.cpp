/*
 * Finds a channel's chip by division and counts its outputs downward: channel 10 gives chip 1,
 * output 5.
 */
#include "HovDacConfigBuilder.h"

const HovDacConfigBuilder &HovDacConfigBuilder::instance()
{
    static const HovDacConfigBuilder builder;
    return builder;
}

QPair<int, int> HovDacConfigBuilder::mapChannel(int ch) const
{
    // The fallback equals channel 7's place, so callers must keep channels in range.
    if (ch < 0 || ch >= CHANNELS)
        return {0, 0};
    return {ch / OUTPUTS_PER_CHIP, OUTPUTS_PER_CHIP - 1 - ch % OUTPUTS_PER_CHIP};
}
