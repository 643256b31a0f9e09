#pragma once
// The constants of the counter units' threshold DACs (AD5328, 12 bits) and the conversions between
// millivolts and DAC codes built on them.

#include <qem-daq/device/DacConverter.h>

class HovDacConverter : public DacConverter
{
public:
    static constexpr double DAC_DEFAULT_ZERO = 2020.0; // code of 0 mV
    static constexpr int GAIN = 0;
    static constexpr int DAC_MAX_VAL = 4095;
    static constexpr double V_REF = 2500.0; // mV over the full range of 4095 codes

    double getDacDefaultZero() const override { return DAC_DEFAULT_ZERO; }
    int getGain() const override { return GAIN; }
    int getDacMaxVal() const override { return DAC_MAX_VAL; }
    double getVRef() const override { return V_REF; }

    // The code of a threshold in mV: clamped to the code range in double (so that no value out of
    // int range is ever converted), then truncated toward zero.
    static int thresholdToCode(double mV);
    // mV of a raw code: the raw value truncated to an integer and kept to its low 16 bits.
    static double rawToMv(double raw);
};
