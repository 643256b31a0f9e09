#pragma once
// The comparator-offset search of a threshold DAC: a board's calibrator writes levels and reads
// comparator states; the search steps one common level over all channels and finds, per channel,
// where the comparator's firing probability crosses one half.

#include <QMap>
#include <QVector>

class AbstractThresholdCalibrator
{
public:
    virtual ~AbstractThresholdCalibrator() = default;

    // One DAC level per channel.
    virtual bool writeLevels(const QMap<int, int> &levels) = 0;
    // Firing probability per channel at the current levels (see calcProbabilities).
    virtual bool readStates(QVector<double> *probabilities) = 0;
    virtual double convert_raw_to_mV(double raw) const = 0;
    virtual int getNumberOfChannels() const = 0;

    // Steps the level from lo to hi (inclusive) by step. A channel's crossing is the first level at
    // which its probability lies on the other side of 0.5 than at lo, interpolated linearly between
    // that level and the one before; its offset is convert_raw_to_mV of the crossing. Channels that
    // never cross get no entry. Stops early once every channel has crossed; an I/O failure or bad
    // arguments end the search with no offsets.
    QMap<int, double> calibrateDac(int lo, int hi, int step);

    // Per channel bit, the share of state words in which the bit is set (0 for every channel when
    // there are no words). Channels beyond 64 read 0.
    static QVector<double> calcProbabilities(const QVector<quint64> &states, int nCh);
};
