#pragma once
// Log-integral settings and results: the marker times (ns) that divide the logarithmic histograms
// into intervals, and per histogram the counts summed in each interval.

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMap>
#include <QMetaType>
#include <QVector>

struct HovLogIntegralConfig
{
    bool en = false;
    QVector<qint32> markers; // ns, 0 to 2147483647

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovLogIntegralConfig, en), QEM_FIELD(HovLogIntegralConfig, markers));
    }
};
QEM_RECORD_EQUALITY(HovLogIntegralConfig)

// Histogram id -> one sum per interval (markers m0 < m1 < ...: 0..m0, m0..m1, ..., last..inf).
using HovLogIntegralStatus = QMap<int, QVector<quint64>>;

Q_DECLARE_METATYPE(HovLogIntegralConfig)
