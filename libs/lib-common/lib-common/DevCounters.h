#pragma once
// The counter tables of a trigger/readout controller: per counter type, per counter number, per
// channel an unsigned 64-bit count.

#include <QMap>
#include <QMetaType>
#include <QString>

enum class DevCountersTypes : qint32 {
    Input = 1,
    BeforeAfterErrors = 2,
    InputAfterReduction = 3,
};

// counter number -> channel -> count
using BaseDevCounters = QMap<int, QMap<int, unsigned long long>>;
using BaseDevCountersMap = QMap<DevCountersTypes, BaseDevCounters>;

// The counters of the input tables (also of the table after reduction).
struct KibInputCounters
{
    enum Counter : int {
        InSpill = 0,
        OutOfSpill = 1,
    };

    // The channel's count over every counter of the table (0 for a channel the table lacks).
    static unsigned long long totalCnt(const BaseDevCounters &table, int ch);
};

// The counters of the before/after error table.
struct KibErrorCounters
{
    enum Counter : int {
        BeforeErrors = 0,
        AfterErrors = 1,
    };
};

// The display name of counter number `counter` of a table of `type`.
QString getDevCountersType(DevCountersTypes type, int counter);

Q_DECLARE_METATYPE(DevCountersTypes)
Q_DECLARE_METATYPE(BaseDevCounters)
Q_DECLARE_METATYPE(BaseDevCountersMap)
