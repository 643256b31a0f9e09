#pragma once
// The constants of a threshold DAC: the code of 0 mV, the gain setting, the largest code and the span
// in mV of the full code range.

class DacConverter
{
public:
    virtual ~DacConverter() = default;

    virtual double getDacDefaultZero() const = 0;
    virtual int getGain() const = 0;
    virtual int getDacMaxVal() const = 0;
    virtual double getVRef() const = 0;
};
