#pragma once
// One board's histogram readout: per histogram the plot curve (rate per time slice since the gate
// start) and the logarithmic time histogram, as points.

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMap>
#include <QMetaType>
#include <QVector>

#include <optional>

struct HovHistPoint
{
    double x = 0;
    double y = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HovHistPoint, x), QEM_FIELD(HovHistPoint, y)); }
};
QEM_RECORD_EQUALITY(HovHistPoint)

using HovHistData = QVector<HovHistPoint>;

struct HovHist
{
    HovHistData plot;        // x: s since the gate start, y: Hz
    HovHistData time;        // x: pulse interval or width in us, y: counts
    int gateCnt = 0;         // gate counter when the plot history (re)started
    double curGateTime = 0;  // s covered by the slices read in this gate
    double sliceTime = 0;    // s

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovHist, plot), QEM_FIELD(HovHist, time), QEM_FIELD(HovHist, gateCnt),
                                 QEM_FIELD(HovHist, curGateTime), QEM_FIELD(HovHist, sliceTime));
    }
};
QEM_RECORD_EQUALITY(HovHist)

// Histogram id -> readout; only histograms read successfully in a pass appear.
using HovDevHists = QMap<int, HovHist>;

// The board object's memory of one plot histogram in the current gate.
struct PlotHistHistory
{
    int gateCnt = 0;
    quint16 readPos = 0;           // slices of the current gate already read
    std::optional<int> lastHit;    // position of the last slice with a non-zero count
    HovHistData points;            // one per slice read, index = slice position

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(PlotHistHistory, gateCnt), QEM_FIELD(PlotHistHistory, readPos),
                                 QEM_FIELD(PlotHistHistory, lastHit), QEM_FIELD(PlotHistHistory, points));
    }
};
QEM_RECORD_EQUALITY(PlotHistHistory)

Q_DECLARE_METATYPE(HovHistPoint)
Q_DECLARE_METATYPE(HovHist)
