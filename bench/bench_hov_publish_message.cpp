// Cost of writing one board's histogram message with a million plot points: sixteen histograms of
// 62,500 plot slices and 4,095 log bins each, and one histogram holding all million slices. Prints
// the median of a few rounds beside the goal (under 100 ms per message).

#include "HovHistMessage.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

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
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        message = hovHistsMessage(hists, titles, 1718000000);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    QVERIFY(message.size() > plotPoints * 10);
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("publish message, %s: %.1f ms (median of %d, %.1f MB; goal < %.0f ms): %s\n", QTest::currentDataTag(),
                median, rounds, message.size() / 1e6, goalMs, median < goalMs ? "met" : "MISSED");
}

QTEST_GUILESS_MAIN(bench_hov_publish_message)
#include "bench_hov_publish_message.moc"
