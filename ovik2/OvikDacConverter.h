#pragma once
// The threshold DAC of a time-and-charge digitizer: 12 bits, code 1920 at 0 mV, 4095 codes spanning
// 1281.18 mV.

#include <qem-daq/device/DacConverter.h>

class OvikDacConverter : public DacConverter
{
public:
    static constexpr double DAC_DEFAULT_ZERO = 1920.0;
    static constexpr int DAC_MAX_VAL = 4095;
    static constexpr double V_REF = 1281.1764705882354;

    // The program's one converter.
    static const OvikDacConverter &instance();

    double getDacDefaultZero() const override { return DAC_DEFAULT_ZERO; }
    int getGain() const override { return 0; }
    int getDacMaxVal() const override { return DAC_MAX_VAL; }
    double getVRef() const override { return V_REF; }
};
