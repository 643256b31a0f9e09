/*
 * Turns raw histogram words into curve points: log histograms in one step, plots in two, where
 * appendPlotSlices gathers the slices of each read into a history and plotCurve derives the curve
 * from it without changing it.
 */
#include "HovHistReadout.h"

#include <QHash>

#include <cmath>

namespace hovhist {

std::optional<quint32> histSize(quint16 sizeLog2)
{
    if (sizeLog2 >= 16)
        return std::nullopt;
    return quint32(1) << sizeLog2;
}

std::optional<quint32> histAddress(quint32 base, ushort hId, quint32 size, quint32 offset)
{
    // Computed in 64 bits, so that a sum beyond 32 bits is detected instead of wrapping.
    const quint64 address = quint64(hId) * size + base + offset;
    if (address > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(address);
}

double logBinX(int bin)
{
    // Bin 54 gives 0.008 * e, about 0.0217 microseconds.
    return std::exp(bin / LogBinsPerE) * LogBin0Us;
}

const QVector<double> &logBinPositions(int count)
{
    // One table per histogram size: the sizes come from the configuration, so after the first
    // pass no exp() is taken again until it changes.
    thread_local QHash<int, QVector<double>> tables;
    QVector<double> &table = tables[count];
    // A new entry starts empty, so its size differs from any nonzero count and it is filled here.
    // Each thread has its own tables and needs no lock.
    if (table.size() != count) {
        table.resize(count);
        for (int i = 0; i < count; ++i)
            table[i] = logBinX(i);
    }
    return table;
}

HovHistData logHistPoints(const QVector<quint32> &words)
{
    const QVector<double> &x = logBinPositions(words.size());
    HovHistData points(words.size());
    for (int i = 0; i < words.size(); ++i)
        points[i] = {x[i], words[i] != 0 ? double(words[i]) : EmptyLogBin};
    return points;
}

void appendPlotSlices(PlotHistHistory *h, const QVector<quint32> &words, double sliceSeconds)
{
    h->points.reserve(h->points.size() + words.size());
    for (int i = 0; i < words.size(); ++i) {
        const int pos = h->readPos + i;
        if (words[i] != 0)
            h->lastHit = pos;
        h->points.append({pos * sliceSeconds, words[i] / sliceSeconds});
    }
    h->readPos = quint16(h->readPos + words.size());
}

HovHistData plotCurve(const PlotHistHistory &h, const HovGateStatus &gate)
{
    HovHistData result = h.lastHit ? h.points.mid(0, qMin(*h.lastHit + 1, h.points.size())) : h.points;
    if (gate.gateOpen) {
        // lastX comes from the full history, not from the trimmed result. Example: 1 s slices 0 to
        // 4, last hit in slice 2, gate open at 7.5 s: the points at 0 to 2 s, then zeros at 4 and
        // 7.5 s.
        const double lastX = h.points.isEmpty() ? 0.0 : h.points.last().x;
        const double t = gate.curGateTime * 1e-9;
        if (t > lastX)
            result << HovHistPoint{lastX, 0.0} << HovHistPoint{t, 0.0};
    }
    return result;
}

} // namespace hovhist
