/*
 * Converts build parameters, calibration results and trigger settings into limits and register
 * values, with no state kept between calls.
 */
#include "OvikBoardRules.h"

#include "OvikDacConverter.h"

#include <QtGlobal>

#include <cmath>

bool OvikBoardRules::isValidAdcBuildParams(const std::optional<AdcBuildParams> &params)
{
    // The presence test comes first, so no field of an empty optional is read.
    return params && params->nCh > 0 && params->adcBits >= 8 && params->adcBits <= 16 && params->adcLanes != 0
        && params->adcChips != 0 && params->maxLatency > 0 && params->maxWindowSize > 0;
}

int OvikBoardRules::maxSampleCount(const AdcBuildParams &params)
{
    // The result is a multiple of 3: a window of 1024 gives 1022 / 3 = 340, then 1020.
    return ((params.maxWindowSize - 2) / 3) * 3;
}

bool OvikBoardRules::isTrigQueueDrained(quint16 trigQueueWord)
{
    return (trigQueueWord & 0xF) == 0;
}

int OvikBoardRules::thresholdDacCode(double thresholdMv, double offsetMv)
{
    // A stored offset that is not a number counts as no offset.
    if (std::isnan(offsetMv))
        offsetMv = 0.0;
    const double code = (thresholdMv + offsetMv) / OvikDacConverter::V_REF * OvikDacConverter::DAC_MAX_VAL
                        + OvikDacConverter::DAC_DEFAULT_ZERO;
    if (std::isnan(code))
        return int(OvikDacConverter::DAC_DEFAULT_ZERO);
    // The clamp works on the double, because converting an out-of-range double to int is
    // undefined; an infinite code ends at 0 or the maximum.
    const double truncated = std::trunc(code);
    return int(qBound(0.0, truncated, double(OvikDacConverter::DAC_MAX_VAL)));
}

quint16 OvikBoardRules::baselineOffsetWord(double mean)
{
    if (!std::isfinite(mean))
        return 0;
    // Truncated toward zero, then its low 16 bits (two's complement for negative values).
    const double negated = std::trunc(-mean);
    // A mean of 100.7 becomes -100, and adding 65536 gives the word 65436.
    double low = std::fmod(negated, 65536.0);
    if (low < 0)
        low += 65536.0;
    return quint16(low);
}

quint64 OvikBoardRules::channelTrigEnMask(const OvikCoreConfig &config, int nCh)
{
    quint64 mask = 0;
    // Channels from 16 up never set a bit, however large nCh is.
    for (int ch = 0; ch < qMin(nCh, 16); ++ch)
        if (config.trigEn.value(ch, OvikCoreConfig::DEF_TRIG_EN))
            mask |= quint64(1) << ch;
    return mask;
}
