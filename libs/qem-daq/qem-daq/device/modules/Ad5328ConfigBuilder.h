#pragma once
// Turns per-channel DAC levels into an AD5328 chip configuration through a board's channel map.

#include <lib-common/ConfigBlocks.h>

#include <QMap>
#include <QPair>

class Ad5328ConfigBuilder
{
public:
    virtual ~Ad5328ConfigBuilder() = default;

    // For each (channel, code) in ascending channel order: the mapped chip's entry is created on
    // first use as {enabled 1, auxFlag 0, no codes}, its auxFlag set to 0 and the mapped output's code
    // set; a later channel on the same chip and output overwrites an earlier one.
    virtual Ad5328Config build(const QMap<int, int> &levels) const;
    // (chip, output) of a channel.
    virtual QPair<int, int> mapChannel(int ch) const = 0;
};
