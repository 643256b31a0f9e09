#pragma once
// Channel map of the counter units' threshold DACs: two 8-output chips, channel 0 on output 7 of
// chip 0 down to channel 15 on output 0 of chip 1. One stateless instance serves the process.

#include <qem-daq/device/modules/Ad5328ConfigBuilder.h>

class HovDacConfigBuilder : public Ad5328ConfigBuilder
{
public:
    static constexpr int CHANNELS = 16;
    static constexpr int OUTPUTS_PER_CHIP = 8;

    static const HovDacConfigBuilder &instance();

    // (chip, output); a channel outside 0..15 maps to (0, 0).
    QPair<int, int> mapChannel(int ch) const override;
};
