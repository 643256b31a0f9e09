#pragma once
// The arithmetic of the histogram readout: histogram sizes and addresses, the bins of a log
// histogram, and the plot history of a gate turned into a curve.

#include "HovDevHists.h"

#include <qem-daq/device/modules/HovStatusBlocks.h>

#include <QVector>

#include <optional>

namespace hovhist {

// Bins of a log histogram: 8 ns at bin 0, a factor e every 54 bins.
constexpr double LogBinsPerE = 54.0;
constexpr double LogBin0Us = 8e-9 * 1e6;
// Count shown for an empty log bin, so that it stays visible on a logarithmic axis.
constexpr double EmptyLogBin = 0.1;

// 1 << sizeLog2 kept to 16 bits; no value when that is 0, i.e. for an exponent of 16 or more
// (decided without shifting past the type).
std::optional<quint32> histSize(quint16 sizeLog2);

// hId * size + base + offset, when it lies in the 32-bit word address space.
std::optional<quint32> histAddress(quint32 base, ushort hId, quint32 size, quint32 offset = 0);

double logBinX(int bin);
// logBinX of bins 0..count-1, computed once per count.
const QVector<double> &logBinPositions(int count);
HovHistData logHistPoints(const QVector<quint32> &words);

// Appends the words read from slice h->readPos on (x = position * slice s, y = count / slice Hz),
// moves lastHit to the last non-zero one, and advances readPos past them.
void appendPlotSlices(PlotHistHistory *h, const QVector<quint32> &words, double sliceSeconds);

// The curve of a plot history: its points up to and including the last slice with counts (all of
// them without a hit), then, while the gate is open and runs past the last slice read, a drop to
// zero running on to the current gate time.
HovHistData plotCurve(const PlotHistHistory &h, const HovGateStatus &gate);

} // namespace hovhist
