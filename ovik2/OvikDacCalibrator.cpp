/*
 * Sets threshold levels, reads comparator probabilities and converts codes to millivolts. The
 * modules are assigned from outside; until then writeLevels and readStates return false.
 */
#include "OvikDacCalibrator.h"

#include "OvikAd5328ConfigBuilder.h"
#include "OvikDacConverter.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/HitCoreModule.h>

#include <QtNumeric>

#include <cmath>

OvikDacCalibrator::OvikDacCalibrator() : builder(&OvikAd5328ConfigBuilder::instance()) {}

OvikDacCalibrator::~OvikDacCalibrator() = default;

bool OvikDacCalibrator::writeLevels(const QMap<int, int> &levels)
{
    if (!ad5328)
        return false;
    return ad5328->writeConfig(builder->build(levels));
}

bool OvikDacCalibrator::readStates(QVector<double> *probabilities)
{
    if (!hitCore)
        return false;
    const QVector<quint64> states = hitCore->readCmpState(readCount);
    if (states.isEmpty())
        return false;
    if (probabilities)
        *probabilities = calcProbabilities(states, getNumberOfChannels());
    return true;
}

// Non-finite input gives NaN. The fraction is dropped first: 2239.7 becomes code 2239, which is
// (2239 - 1920) * 1281.18 / 4095, about 99.8 mV. Codes below 1920 come out negative.
double OvikDacCalibrator::convert_raw_to_mV(double raw) const
{
    if (!std::isfinite(raw))
        return qQNaN();
    double low = std::fmod(std::trunc(raw), 65536.0);
    // fmod keeps the sign, so -1 is lifted to 65535 before the cast.
    if (low < 0)
        low += 65536.0;
    const quint16 code = quint16(low);
    return (code - OvikDacConverter::DAC_DEFAULT_ZERO) * OvikDacConverter::V_REF / OvikDacConverter::DAC_MAX_VAL;
}
