#pragma once
// Channel to (chip, output) map of the threshold DACs of a time-and-charge digitizer.

#include <qem-daq/device/modules/Ad5328ConfigBuilder.h>

class OvikAd5328ConfigBuilder : public Ad5328ConfigBuilder
{
public:
    // The program's one builder, shared by every calibrator and configuration write.
    static const OvikAd5328ConfigBuilder &instance();

    Ad5328Config build(const QMap<int, int> &levels) const override;
    // Channels outside 0..15 map to chip 0, output 0.
    QPair<int, int> mapChannel(int ch) const override;
};
