// Cost of writing one board's histogram message with a million plot points: sixteen histograms of
// 62,500 plot slices and 4,095 log bins each, and one histogram holding all million slices. Prints
// the median of a few rounds beside the goal (under 100 ms per message), as the thread's CPU time (what
// a loaded machine does not stretch) and as wall time.

#include "BenchFigures.h"
#include "HovHistMessage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::loadAverage;
using bench::median;
using bench::threadCpuMs;

namespace {

constexpr int plotPoints = 1000000;
constexpr int logBins = 4095;
constexpr double goalMs = 100;
constexpr int rounds = 7;

HovHist makeHist(int slices, double sliceTime, QRandomGenerator &random)
{
    HovHist hist;
    hist.sliceTime = sliceTime;
    hist.curGateTime = slices * sliceTime;
    hist.gateCnt = 12;
    hist.plot.reserve(slices);
    for (int pos = 0; pos < slices; ++pos)
        hist.plot.append({pos * sliceTime, random.bounded(5000) / sliceTime});
    hist.time.reserve(logBins);
    for (int bin = 0; bin < logBins; ++bin) {
        const int count = int(random.bounded(100));
        hist.time.append({std::exp(bin / 54.0) * 8e-9 * 1e6, count == 0 ? 0.1 : double(count)});
    }
    return hist;
}

} // namespace

class bench_hov_publish_message : public QObject
{
    Q_OBJECT

private slots:
    void message_data();
    void message();
};

void bench_hov_publish_message::message_data()
{
    QTest::addColumn<int>("histograms");
    QTest::addColumn<double>("sliceTime");
    QTest::newRow("16 histograms, 1 ms slices") << 16 << 1e-3;
    QTest::newRow("16 histograms, 7 us slices") << 16 << 7e-6;
    QTest::newRow("1 histogram, 1 ms slices") << 1 << 1e-3;
}

void bench_hov_publish_message::message()
{
    QFETCH(int, histograms);
    QFETCH(double, sliceTime);
    QRandomGenerator random(7);
    HovDevHists hists;
    QMap<int, QString> titles;
    for (int id = 0; id < histograms; ++id) {
        hists.insert(id, makeHist(plotPoints / histograms, sliceTime, random));
        titles.insert(id, QStringLiteral("Counter %1").arg(id));
    }
    QByteArray message;
    std::vector<double> cpuMs, wallMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        message = hovHistsMessage(hists, titles, 1718000000);
        cpuMs.push_back(threadCpuMs() - cpuStart);
        wallMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    QVERIFY(message.size() > plotPoints * 10);
    const double cpu = median(cpuMs);
    std::printf("publish message, %s, %.1f MB: %.1f ms CPU (median of %d; %s); %.1f ms wall at %s\n",
                QTest::currentDataTag(), message.size() / 1e6, cpu, rounds,
                bench::goal("CPU median", cpu, bench::Bound::Under, goalMs, " ms").constData(), median(wallMs),
                qPrintable(loadAverage()));
}

QEM_BENCH_GUILESS_MAIN(bench_hov_publish_message)
#include "bench_hov_publish_message.moc"
