/*
 * Reduces the raw samples of each channel to count, extremes, mean and rms, and offers the result
 * as a map of rms values or as text. The work is done once, in the constructor; the other two
 * methods just read channels.
 */
#include "CalResult.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

MultichannelBaselineStats::MultichannelBaselineStats(const QMap<int, QVector<int>> &samples)
{
    for (auto it = samples.cbegin(); it != samples.cend(); ++it) {
        const QVector<int> &values = it.value();
        // A channel without samples gets no entry; going on would divide by zero and dereference
        // the end iterator from min_element.
        if (values.isEmpty())
            continue;
        double sum = 0.0;
        for (int v : values)
            sum += v;
        const double mean = sum / values.size();
        double squares = 0.0;
        for (int v : values)
            squares += (v - mean) * (v - mean);
        BaselineStats stats;
        stats.auxCount = values.size();
        stats.auxReal1 = *std::min_element(values.cbegin(), values.cend());
        stats.auxReal2 = *std::max_element(values.cbegin(), values.cend());
        stats.mean = mean;
        // Divides by n, not n - 1: samples 1 and 3 have mean 2 and squares 2, so rms is 1. A
        // single sample gives 0.
        stats.rms = std::sqrt(squares / values.size());
        channels.insert(it.key(), stats);
    }
}

QMap<int, double> MultichannelBaselineStats::rmsMap() const
{
    QMap<int, double> result;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        result.insert(it.key(), it.value().rms);
    return result;
}

QString MultichannelBaselineStats::toString() const
{
    QStringList lines;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        const BaselineStats &s = it.value();
        lines << QStringLiteral("ch %1: mean %2 rms %3 (n=%4, min %5, max %6)")
                     .arg(it.key())
                     .arg(s.mean, 0, 'f', 2)
                     .arg(s.rms, 0, 'f', 2)
                     .arg(s.auxCount)
                     .arg(s.auxReal1)
                     .arg(s.auxReal2);
    }
    return lines.join(QLatin1Char('\n'));
}
