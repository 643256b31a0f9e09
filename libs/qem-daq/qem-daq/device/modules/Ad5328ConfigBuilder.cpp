/*
 * Groups channel levels by chip: two channels mapped to outputs 0 and 1 of chip 0 share one entry
 * with two codes.
 */
#include "Ad5328ConfigBuilder.h"

Ad5328Config Ad5328ConfigBuilder::build(const QMap<int, int> &levels) const
{
    Ad5328Config config;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        const QPair<int, int> target = mapChannel(it.key());
        auto chip = config.chips.find(target.first);
        if (chip == config.chips.end())
            chip = config.chips.insert(target.first, Ad5328Config::ChipConfig());
        chip->auxFlag = 0;
        chip->codes[target.second] = it.value();
    }
    return config;
}
