// The longest wait of the main thread's event loop while a counter unit runs its 16-channel DAC
// threshold calibration (3344 register batches) on a simulated unit in the same process. The
// search runs on the board's own thread; for comparison, the same search on the main thread.

#include "BenchFigures.h"
#include "HovDevice.h"

#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int rounds = 10;
constexpr double goalMs = 50.0;

} // namespace

class BenchHovCalibrationStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
        qRegisterMetaType<DeviceIndex>("DeviceIndex");
        qRegisterMetaType<ConfigKey>("ConfigKey");
        qRegisterMetaType<CalResult>("CalResult");
        qRegisterMetaType<HovDevHists>("HovDevHists");
        qRegisterMetaType<HovStatus>("HovStatus");
    }

    void longestStall()
    {
        const DeviceIndex index(HovDevice::DeviceKind, 0xCA1);
        auto *sim = new SimulatedHovBoard(index);
        sim->setJournalLimit(1000);
        SimulatedBoardRegistry::instance().add(sim);
        HovDevice dev(index);
        QSignalSpy connected(&dev, &QtVuskDevice::deviceConnected);
        dev.setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        QVERIFY(connected.wait(10000));

        // An idle timer fires on every pass of the event loop: the longest gap is the longest stall.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        qint64 longest = 0;
        QTimer pass;
        pass.setInterval(0);
        connect(&pass, &QTimer::timeout, this, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = qMax(longest, now - last);
            last = now;
        });

        QSignalSpy finished(&dev, &ModularVuskDevice::calibrateFinished);
        double calibrationMs = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer one;
            one.start();
            last = clock.nsecsElapsed();
            pass.start();
            dev.startCalibration(round + 1);
            QVERIFY(finished.wait(20000));
            pass.stop();
            calibrationMs += one.nsecsElapsed() / 1e6;
            QCOMPARE(finished.last().at(1).value<ConfigKey>(), ConfigKey(round + 1));
        }

        QElapsedTimer inline_;
        inline_.start();
        QVERIFY(dev.performCalibration());
        const double inlineMs = inline_.nsecsElapsed() / 1e6;

        std::printf("Calibration of 16 channels, %d rounds: %.1f ms each on the board's thread\n", rounds,
                    calibrationMs / rounds);
        std::printf("Longest stall of the main event loop: %.2f ms; %s\n", longest / 1e6,
                    bench::goal("longest stall", longest / 1e6, bench::Bound::Under, goalMs, " ms").constData());
        std::printf("The same search on the main thread stalls it for %.1f ms\n", inlineMs);
        SimulatedBoardRegistry::instance().remove(index);
    }
};

QEM_BENCH_GUILESS_MAIN(BenchHovCalibrationStall)
#include "bench_hov_calibration_stall.moc"
