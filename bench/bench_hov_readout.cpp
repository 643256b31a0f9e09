// Cost of one histogram readout pass of a counter unit: 16 log histograms of 4096 bins read whole
// and converted, plus 16 plot histograms of 4096 freshly written slices each, from a simulated unit
// in the same process. Prints the median of a few passes beside the goal (under 100 ms a pass), as the
// thread's CPU time (what a loaded machine does not stretch) and as wall time.

#include "BenchFigures.h"
#include "HovDevice.h"

#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::loadAverage;
using bench::median;
using bench::threadCpuMs;

namespace {

constexpr int hists = 16;
constexpr int bins = 4096;
constexpr double goalMs = 100;
constexpr int rounds = 9;

} // namespace

class BenchHovReadout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
        qRegisterMetaType<HovDevHists>("HovDevHists");
        qRegisterMetaType<DeviceIndex>("DeviceIndex");
    }

    void readAllHistograms()
    {
        const DeviceIndex index(HovDevice::DeviceKind, 0xBE);
        auto *sim = new SimulatedHovBoard(index);
        sim->setComparatorNoise(0);
        sim->setInputBuildParams({16, hists, 4});
        for (int h = 0; h < hists; ++h) {
            QVector<quint32> log(bins), plot(bins);
            for (int i = 0; i < bins; ++i) {
                log[i] = quint32((i * 7 + h) % 13);
                plot[i] = quint32(1 + (i + h) % 5);
            }
            sim->setLogHist(h, log);
            sim->setPlotSlices(h, plot);
            HovGateStatus gate;
            gate.gateOpen = 1;
            gate.curGateTime = 5'000'000'000;
            sim->setGate(h, gate);
        }
        SimulatedBoardRegistry::instance().add(sim);
        sim->setJournalLimit(1000);

        HovDevice dev(index);
        QSignalSpy connected(&dev, &QtVuskDevice::deviceConnected);
        dev.setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        QVERIFY(connected.wait(10000));
        dev.getHistTimer()->stop();
        QSignalSpy updates(&dev, &HovDevice::histUpdated);

        int points = 0;
        std::vector<double> cpuMs, wallMs;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            // A new gate (the history restarts at nothing written), then every slice written: the
            // pass reads each plot histogram whole, as after a second with 4096 new slices.
            for (int h = 0; h < hists; ++h)
                sim->setSlicesWritten(h, 0);
            dev.readStatus();
            for (ushort h = 0; h < hists; ++h)
                dev.readPlotHist(h);
            for (int h = 0; h < hists; ++h)
                sim->setSlicesWritten(h, bins);
            dev.readHists();
            const HovDevHists result = updates.takeLast().at(1).value<HovDevHists>();
            points = 0;
            for (const HovHist &hist : result)
                points += hist.plot.size() + hist.time.size();
            cpuMs.push_back(threadCpuMs() - cpuStart);
            wallMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        QCOMPARE(points, hists * (bins - 1 + bins + 2));
        // The pass runs on this thread: the board's side is in the same process, called directly.
        const double cpu = median(cpuMs);
        std::printf("readout pass, %d log and %d plot histograms of %d bins: %.1f ms CPU (median of %d; %s); "
                    "%.1f ms wall at %s\n",
                    hists, hists, bins, cpu, rounds,
                    bench::goal("CPU median", cpu, bench::Bound::Under, goalMs, " ms").constData(), median(wallMs),
                    qPrintable(loadAverage()));
        SimulatedBoardRegistry::instance().remove(index);
    }
};

QEM_BENCH_GUILESS_MAIN(BenchHovReadout)
#include "bench_hov_readout.moc"
