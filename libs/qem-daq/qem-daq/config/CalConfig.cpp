/*
 * Looks a calibration value up by board and then by channel, giving an empty optional when either
 * is missing, so a caller can tell an uncalibrated channel from a stored zero.
 */
#include "CalConfig.h"

std::optional<double> CalConfig::getValue(Type type, const DeviceIndex &index, int ch) const
{
    const auto it = results.constFind(index);
    if (it == results.cend())
        return std::nullopt;
    const CalResult &r = it.value();
    switch (type) {
    case Baseline:
    case BaselineRms:
    case BaselineX4:
    case BaselineX4Rms: {
        // The type decides twice: the gain picks the map here, mean or RMS is picked below.
        // BaselineX4Rms reads baselineX4, then rms.
        const MultichannelBaselineStats &stats = (type == Baseline || type == BaselineRms) ? r.baseline : r.baselineX4;
        if (!stats.contains(ch))
            return std::nullopt;
        const BaselineStats s = stats.value(ch);
        return (type == Baseline || type == BaselineX4) ? s.mean : s.rms;
    }
    case AnalogThreshold: {
        const auto t = r.thrOffsets.constFind(ch);
        if (t == r.thrOffsets.cend())
            return std::nullopt;
        return t.value();
    }
    }
    return std::nullopt;
}
