/*
 * Sweeps one common level through the subclass's writeLevels and readStates and keeps just the
 * previous reading, so each crossing is interpolated between two neighbouring steps. The board is
 * left at the last level written. calcProbabilities is the matching helper that turns raw state
 * words into per-channel shares.
 */
#include "AbstractThresholdCalibrator.h"

#include <QDebug>

QMap<int, double> AbstractThresholdCalibrator::calibrateDac(int lo, int hi, int step)
{
    const int nCh = getNumberOfChannels();
    if (step <= 0 || hi < lo || nCh <= 0) {
        qWarning("calibrateDac: bad search range %d..%d step %d", lo, hi, step);
        return {};
    }
    auto levelsAt = [nCh](int level) {
        QMap<int, int> levels;
        for (int ch = 0; ch < nCh; ++ch)
            levels.insert(ch, level);
        return levels;
    };
    auto measure = [&](int level, QVector<double> *probabilities) {
        // A reading shorter than nCh counts as an I/O error, because the loops below index it by
        // channel.
        return writeLevels(levelsAt(level)) && readStates(probabilities) && probabilities->size() >= nCh;
    };

    QVector<double> previous;
    if (!measure(lo, &previous)) {
        qWarning("calibrateDac: I/O error at level %d", lo);
        return {};
    }
    // The side at lo is the reference, so rising and falling channels both work; exactly 0.5
    // counts as low.
    QVector<bool> startHigh(nCh);
    for (int ch = 0; ch < nCh; ++ch)
        startHigh[ch] = previous[ch] > 0.5;

    QMap<int, double> offsets;
    int previousLevel = lo;
    // The 64-bit level keeps the addition from overflowing when hi is near the int maximum.
    for (qint64 level = qint64(lo) + step; level <= hi && offsets.size() < nCh; level += step) {
        QVector<double> current;
        if (!measure(int(level), &current)) {
            qWarning("calibrateDac: I/O error at level %d", int(level));
            return {};
        }
        for (int ch = 0; ch < nCh; ++ch) {
            if (offsets.contains(ch) || (current[ch] > 0.5) == startHigh[ch])
                continue;
            const double span = current[ch] - previous[ch];
            // Example: 0.2 at level 100 and 0.8 at level 110 give fraction 0.5 and crossing 105.
            const double fraction = span != 0.0 ? (0.5 - previous[ch]) / span : 1.0;
            const double crossing = previousLevel + qBound(0.0, fraction, 1.0) * (level - previousLevel);
            offsets.insert(ch, convert_raw_to_mV(crossing));
        }
        previous = current;
        previousLevel = int(level);
    }
    return offsets;
}

QVector<double> AbstractThresholdCalibrator::calcProbabilities(const QVector<quint64> &states, int nCh)
{
    QVector<double> probabilities(qMax(nCh, 0), 0.0);
    if (states.isEmpty())
        return probabilities;
    // Shifting a 64-bit word by 64 or more is undefined, hence the second bound.
    for (int ch = 0; ch < probabilities.size() && ch < 64; ++ch) {
        int set = 0;
        for (quint64 word : states)
            set += (word >> ch) & 1u;
        probabilities[ch] = double(set) / states.size();
    }
    return probabilities;
}
