#pragma once
// Base of the ADC control modules (SPI access to a board's ADC chips): the test pattern and the
// deserializer (SerDes) calibration that the board base runs on request.

#include "SdbDeviceModule.h"

#include <QString>

class AdcSpiBaseModule : public SdbDeviceModule
{
public:
    using SdbDeviceModule::SdbDeviceModule;

    virtual bool writeTestPattern(quint16 pattern) = 0;
    virtual bool writeTestPatternEnable(bool enable) = 0;
    // Aligns the ADC data lanes; hardMode searches every delay. report receives a text of the result.
    virtual bool calibrateSerDes(bool hardMode, QString *report) = 0;
};
