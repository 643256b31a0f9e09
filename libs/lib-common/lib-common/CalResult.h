#pragma once
// The outcome of one board's calibration, and the per-channel baseline statistics it holds.

#include "ConfigBlocksEquality.h"
#include "DeviceIndex.h"
#include "FieldList.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

// Baseline statistics of one channel, as built from its samples: auxCount the number of samples,
// auxReal1 and auxReal2 the smallest and the largest sample, mean and rms (the standard deviation
// about the mean); auxReal3 is kept for the board's own readings and stays 0 here.
struct BaselineStats
{
    qint32 auxCount = 0;
    double auxReal1 = 0.0;
    double auxReal2 = 0.0;
    double mean = 0.0;
    double rms = 0.0;
    double auxReal3 = 0.0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(BaselineStats, auxCount), QEM_FIELD(BaselineStats, auxReal1),
                                 QEM_FIELD(BaselineStats, auxReal2), QEM_FIELD(BaselineStats, mean),
                                 QEM_FIELD(BaselineStats, rms), QEM_FIELD(BaselineStats, auxReal3));
    }
};
QEM_RECORD_EQUALITY(BaselineStats)

// Baseline statistics by channel. The map is the whole content: it is what is copied and compared.
class MultichannelBaselineStats
{
public:
    using Map = QMap<int, BaselineStats>;

    MultichannelBaselineStats() = default;
    // One entry per channel that has at least one sample; an empty sample map gives empty stats.
    explicit MultichannelBaselineStats(const QMap<int, QVector<int>> &samples);

    Map channels;

    QMap<int, double> rmsMap() const;
    // One line per channel: "ch <n>: mean <m> rms <r> (n=<count>, min <lo>, max <hi>)".
    QString toString() const;

    bool isEmpty() const { return channels.isEmpty(); }
    int size() const { return channels.size(); }
    bool contains(int ch) const { return channels.contains(ch); }
    BaselineStats value(int ch) const { return channels.value(ch); }
    QList<int> keys() const { return channels.keys(); }
    BaselineStats &operator[](int ch) { return channels[ch]; }
    void insert(int ch, const BaselineStats &stats) { channels.insert(ch, stats); }
    void clear() { channels.clear(); }
    Map::const_iterator begin() const { return channels.cbegin(); }
    Map::const_iterator end() const { return channels.cend(); }
    Map::const_iterator cbegin() const { return channels.cbegin(); }
    Map::const_iterator cend() const { return channels.cend(); }

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(MultichannelBaselineStats, channels)); }
};
QEM_RECORD_EQUALITY(MultichannelBaselineStats)

struct CalResult
{
    DeviceIndex index;
    quint32 nCh = 0;
    QMap<QString, double> temps; // by sensor name
    MultichannelBaselineStats baseline{QMap<int, QVector<int>>()};   // gain x1
    MultichannelBaselineStats baselineX4{QMap<int, QVector<int>>()}; // gain x4
    QMap<int, double> thrOffsets; // mV per channel, added to the threshold before its DAC code

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(CalResult, index), QEM_FIELD(CalResult, nCh), QEM_FIELD(CalResult, temps),
                                 QEM_FIELD(CalResult, baseline), QEM_FIELD(CalResult, baselineX4),
                                 QEM_FIELD(CalResult, thrOffsets));
    }
};
QEM_RECORD_EQUALITY(CalResult)

Q_DECLARE_METATYPE(BaselineStats)
Q_DECLARE_METATYPE(MultichannelBaselineStats)
Q_DECLARE_METATYPE(CalResult)
