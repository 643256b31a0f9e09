#pragma once
// Firmware build parameters of a counter and histogram unit, as its modules report them.

#include <lib-common/ConfigBlocks.h>
#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMap>
#include <QMetaType>
#include <QPair>

#include <optional>

struct HovInputBuildParams
{
    quint16 nCh = 0;   // input channels
    quint16 nHist = 0; // histograms
    quint16 nCe = 0;   // count-enable monitor inputs

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovInputBuildParams, nCh), QEM_FIELD(HovInputBuildParams, nHist),
                                 QEM_FIELD(HovInputBuildParams, nCe));
    }
};
QEM_RECORD_EQUALITY(HovInputBuildParams)

struct HovHistBuildParams
{
    static constexpr quint16 MEM_MAP_FIXED = 1;

    quint16 memMap = 0;       // 1: fixed memory map (log histograms from 0, plot histograms from 0x20000)
    quint16 nHist = 0;        // histograms the block has
    quint32 logBase = 0;      // word address of the first log histogram
    quint16 logSizeLog2 = 0;  // log2 of a log histogram's size in words
    quint32 plotBase = 0;     // word address of the first plot histogram
    quint16 plotSizeLog2 = 0; // log2 of a plot histogram's size in words

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovHistBuildParams, memMap), QEM_FIELD(HovHistBuildParams, nHist),
                                 QEM_FIELD(HovHistBuildParams, logBase), QEM_FIELD(HovHistBuildParams, logSizeLog2),
                                 QEM_FIELD(HovHistBuildParams, plotBase),
                                 QEM_FIELD(HovHistBuildParams, plotSizeLog2));
    }
};
QEM_RECORD_EQUALITY(HovHistBuildParams)

struct HovStreamBuildParams
{
    quint16 histCeCount = 0; // histograms with a stream count-enable flag

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HovStreamBuildParams, histCeCount)); }
};
QEM_RECORD_EQUALITY(HovStreamBuildParams)

// The firmware's default log (first) and plot (second) settings per histogram number.
using HovHistMaps = QPair<QMap<int, HovHistLogConfig>, QMap<int, HovHistPlotConfig>>;

struct HovBuildParams
{
    std::optional<HovInputBuildParams> input;
    std::optional<HovHistBuildParams> hist;
    std::optional<HovHistMaps> histMaps;
    std::optional<HovStreamBuildParams> stream;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovBuildParams, input), QEM_FIELD(HovBuildParams, hist),
                                 QEM_FIELD(HovBuildParams, histMaps), QEM_FIELD(HovBuildParams, stream));
    }
};
QEM_RECORD_EQUALITY(HovBuildParams)

Q_DECLARE_METATYPE(HovBuildParams)
