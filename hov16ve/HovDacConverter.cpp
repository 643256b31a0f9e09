#include "HovDacConverter.h"

#include <QtGlobal>

#include <cmath>

int HovDacConverter::thresholdToCode(double mV)
{
    const double code = mV / V_REF * DAC_MAX_VAL + DAC_DEFAULT_ZERO;
    if (std::isnan(code))
        return 0;
    return int(std::trunc(qBound(0.0, code, double(DAC_MAX_VAL))));
}

double HovDacConverter::rawToMv(double raw)
{
    // Low 16 bits of the truncated value, computed without converting an out-of-range double.
    double low = std::isfinite(raw) ? std::fmod(std::trunc(raw), 65536.0) : 0.0;
    if (low < 0)
        low += 65536.0;
    const int r = int(low);
    return (r - DAC_DEFAULT_ZERO) * V_REF / DAC_MAX_VAL;
}
