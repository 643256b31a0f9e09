// The simulated counter unit: its blocks, its live gates and histograms, its comparators, and its
// registration for --simulate.

#include "HovDacConverter.h"
#include "HovDevice.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/HovInputModule.h>
#include <qem-daq/device/modules/HovSdbIds.h>
#include <qem-daq/device/modules/HovStreamModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <numeric>

// Steps simulated boards through time and registers and checks what their gates, histograms and
// comparators then hold. Most slots move the clock themselves with advance(), so the elapsed time
// is exact and no event loop is needed; the live timer and the data stream are the cases that wait
// for real signals. Register access goes through execute() with addresses built from the board's
// block bases plus the module constants. Each slot builds its own board, except the last, which
// has the factory create one and finds it in the shared registry.
class TestSimulatedHovBoard : public QObject
{
    Q_OBJECT

private slots:
    void listsItsBlocks()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 1));
        // Ids are collected first, so the check depends on presence and not on the order of the
        // blocks.
        QList<quint32> ids;
        for (const SdbDevice &device : sim.sdb().devices)
            ids << device.product.deviceId;
        for (quint32 id : {HovSdbIds::HovInput, HovSdbIds::HovHist, HovSdbIds::HovStream, HovSdbIds::HovCycleCounters,
                           HovSdbIds::Ddr3StreamFifo, QemSdbIds::Ad5328, QemSdbIds::TrigCtrlStat})
            QVERIFY2(ids.contains(id), qPrintable(QString::number(id, 16)));
        QCOMPARE(sim.inputBuildParams(), (HovInputBuildParams{16, 16, 4}));
        QCOMPARE(sim.logHistAddress(2), quint32(2 * 4096));
        // Histograms lie 4096 words apart in both areas: number 2 starts at 8192 in the log area
        // and at 0x20000 + 0x2000 = 0x22000 in the plot area.
        QCOMPARE(sim.plotHistAddress(2), quint32(0x20000 + 2 * 4096));

        SimulatedHovBoard noDac(DeviceIndex(0xD8, 2), nullptr, false);
        for (const SdbDevice &device : noDac.sdb().devices)
            QVERIFY(device.product.deviceId != QemSdbIds::Ad5328);
    }

    void liveGatesOpenFillAndClose()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 3));
        QVERIFY(!sim.gate(0).gateOpen);
        sim.advance(SimulatedHovBoard::LiveGateClosedMs);
        HovGateStatus g = sim.gate(0);
        QCOMPARE(g.gateOpen, quint8(1));
        QCOMPARE(g.gateCnt, quint32(1));
        QCOMPARE(g.activeGateCnt, quint32(1));
        QVERIFY(g.lastGateStart().valid);
        QCOMPARE(sim.curStates() & 1, quint64(1));

        sim.advance(200);
        g = sim.gate(3);
        // The gate time counts from the opening, not from the start of the simulation: 200 ms are
        // 200,000,000 ns, or 200 slices of 1000 us.
        QCOMPARE(g.curGateTime, qint64(200'000'000));
        QCOMPARE(sim.slicesWritten(3), quint32(200)); // 1000 us slices
        quint64 plotCounts = 0;
        for (quint32 s = 0; s < 200; ++s)
            plotCounts += sim.mem(sim.plotHistAddress(3) + s);
        quint64 logCounts = 0;
        for (quint32 b = 0; b < sim.logHistSize(); ++b)
            logCounts += sim.mem(sim.logHistAddress(3) + b);
        // 800 Hz for 0.2 s.
        QVERIFY2(plotCounts > 100 && plotCounts < 220, qPrintable(QString::number(plotCounts)));
        // Histogram 3 gets (3 + 1) × 200 = 800 pulses a second, so 160 in 0.2 s. The log total is
        // exact, while the plot hits are random around the same 160 and get a range instead.
        QCOMPARE(logCounts, quint64(160));

        // 200 ms of this gate have already passed, so a further full open time is sure to reach
        // its end.
        sim.advance(SimulatedHovBoard::LiveGateOpenMs);
        g = sim.gate(3);
        QCOMPARE(g.gateOpen, quint8(0));
        QCOMPARE(g.fullGateCnt, quint32(1));
        QVERIFY(g.lastGateEnd().valid);
        QCOMPARE(sim.slicesWritten(3), sim.plotHistSize()); // never more than the histogram holds
        QCOMPARE(sim.curStates(), quint64(0));

        // The next gate starts from an empty plot histogram and measures the cycle.
        sim.advance(SimulatedHovBoard::LiveGateClosedMs);
        g = sim.gate(3);
        QCOMPARE(g.gateCnt, quint32(2));
        // A period runs between two gate starts, so it is expected to be valid with the second
        // gate.
        QCOMPARE(g.cyclePeriodValid, quint8(1));
        QCOMPARE(sim.slicesWritten(3), quint32(0));
        QCOMPARE(sim.mem(sim.plotHistAddress(3) + 10), quint32(0));
    }

    // Over many ticks of an open gate every histogram counts at its own rate: (h + 1) × 200 pulses a
    // second into its log histogram, binned by interval around the median ln 2 / rate, and as many
    // hits on average into its plot slices.
    void liveCountsGrowAtTheirRates_data()
    {
        QTest::addColumn<int>("hist");
        // The rows stand for 200, 1600 and 3200 pulses a second.
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 7;
        QTest::newRow("last") << 15;
    }

    void liveCountsGrowAtTheirRates()
    {
        QFETCH(int, hist);
        SimulatedHovBoard sim(DeviceIndex(0xD8, 8));
        sim.advance(SimulatedHovBoard::LiveGateClosedMs);
        QVERIFY(sim.gate(hist).gateOpen);
        const double rate = (hist + 1) * 200.0;
        const auto logBins = [&] {
            // A failed read yields an empty list, whose sum of 0 fails the comparison in the loop.
            // QVERIFY can't be used here, since it returns without a value and this lambda returns
            // one.
            QVector<quint32> bins;
            if (!sim.memRead(sim.logHistAddress(hist), sim.logHistSize(), &bins))
                bins.clear();
            return bins;
        };
        const auto sum = [](const QVector<quint32> &words) {
            // The type of the start value sets the type of the sum; a 32-bit start would add in 32
            // bits.
            return std::accumulate(words.begin(), words.end(), quint64(0));
        };
        quint64 logCounts = 0;
        for (int tick = 1; tick <= 30; ++tick) { // 3 s of the 5 s gate
            sim.advance(SimulatedHovBoard::LiveTickMs);
            const quint64 now = sum(logBins());
            // One tick is 100 ms, so histogram 0 must gain exactly 20 counts and histogram 15
            // exactly 320. Comparing after each tick also catches a tick that adds nothing or adds
            // twice.
            QCOMPARE(now, logCounts + quint64(rate * SimulatedHovBoard::LiveTickMs / 1000));
            logCounts = now;
        }

        QVector<quint32> slices;
        QVERIFY(sim.memRead(sim.plotHistAddress(hist), 3000, &slices));
        QCOMPARE(sim.slicesWritten(hist), quint32(3000)); // 1000 us slices
        const double plotCounts = double(sum(slices));
        const double expected = rate * 3;
        // The hits are random, so the limit is five times the square root of the expected count:
        // 600 ± 122 for histogram 0 and 9600 ± 490 for histogram 15.
        QVERIFY2(qAbs(plotCounts - expected) < 5 * std::sqrt(expected),
                 qPrintable(QStringLiteral("%1 hits, %2 expected").arg(plotCounts).arg(expected)));

        // Bin 54 ln(interval / 8 ns): the median interval of pulses at rate is ln 2 / rate.
        const QVector<quint32> bins = logBins();
        quint64 below = 0;
        int medianBin = 0;
        // The condition adds each bin to the running sum and stops at the one that brings it to
        // half of the counts. The size test comes first, so an empty or too thin histogram ends
        // the loop without reading past the end.
        while (medianBin < bins.size() && (below += bins[medianBin]) < logCounts / 2)
            ++medianBin;
        // At 200 pulses a second the median interval is 3.47 ms, which gives bin 701; at 3200 it
        // is bin 551. The 20 bins allowed below equal a factor of e^(20/54), about 1.45, in the
        // interval.
        const double expectedBin = 54.0 * std::log(M_LN2 / rate / 8e-9);
        QVERIFY2(qAbs(medianBin - expectedBin) < 20,
                 qPrintable(QStringLiteral("median bin %1, expected %2").arg(medianBin).arg(expectedBin)));
    }

    void liveTimerAdvances()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 4));
        sim.setLive(true);
        // The macro runs the event loop while it waits, which is what lets the board's own timer
        // fire.
        QTRY_VERIFY_WITH_TIMEOUT(sim.gate(0).gateOpen, 3000);
        const qint64 opened = sim.gate(0).curGateTime;
        QTRY_VERIFY_WITH_TIMEOUT(sim.gate(0).curGateTime > opened, 3000);
        sim.setLive(false);
        // Stopped: three ticks later the open gate has not moved (a tick due earlier fires first).
        const HovGateStatus stopped = sim.gate(0);
        QTimer threeTicks;
        threeTicks.setSingleShot(true);
        QSignalSpy ticked(&threeTicks, &QTimer::timeout);
        threeTicks.start(3 * SimulatedHovBoard::LiveTickMs);
        // Waiting in the event loop gives a timer that is still running the chance to move the
        // gate and fail the test.
        QVERIFY(ticked.wait());
        QCOMPARE(sim.gate(0).curGateTime, stopped.curGateTime);
        QCOMPARE(sim.gate(0).gateCnt, stopped.gateCnt);
    }

    void comparatorsFollowTheirOffsets()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 5));
        // Without noise the result depends on offset and threshold alone, so one read is enough.
        sim.setComparatorNoise(0);
        sim.setComparatorOffset(0, 10.0);  // chip 0 output 7
        sim.setComparatorOffset(15, 10.0); // chip 1 output 0
        // Address of the code for chip 0 output 0. Outputs follow one word apart, and
        // CHIP_RECORD_WORDS leads to the same place in the next chip's record.
        const quint16 codes = quint16(sim.dacBase() + Ad5328Module::REG_CHIPS + Ad5328Module::CHIP_CODES);
        const quint16 chip1 = quint16(codes + Ad5328Module::CHIP_RECORD_WORDS);
        tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, quint16(codes + 7), 2020),
                               tarnu::RegOp(tarnu::OpMode::Write, chip1, 2100)};
        QVERIFY(sim.execute(ops));
        // dacCode() takes the channel, whose order is reversed within a chip: channel 0 is output
        // 7 of chip 0, and channel 15 is output 0 of chip 1.
        QCOMPARE(sim.dacCode(0), 2020);
        QCOMPARE(sim.dacCode(15), 2100);
        quint16 state = 0;
        // execute() stores the word read through this pointer, so state must outlive the call.
        tarnu::RegOpVector read{tarnu::RegOp(tarnu::OpMode::Read, quint16(sim.inputBase() + 0x08), 0, &state)};
        QVERIFY(sim.execute(read));
        QVERIFY(state & 0x0001);    // 0 mV threshold below a 10 mV offset: fires
        QVERIFY(!(state & 0x8000)); // about 49 mV: quiet
    }

    void channelStatesFollowThePulsesAndThresholds()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 6));
        sim.setComparatorOffset(1, 0.0);  // pulses of 100 mV: chip 0 output 6
        sim.setComparatorOffset(14, 0.0); // pulses of 750 mV: chip 1 output 1
        const quint16 codes = quint16(sim.dacBase() + Ad5328Module::REG_CHIPS + Ad5328Module::CHIP_CODES);
        const quint16 chip1 = quint16(codes + Ad5328Module::CHIP_RECORD_WORDS);
        // A QVERIFY that fails in here leaves the lambda, not the test; the failure is recorded
        // and the slot goes on.
        const auto setThresholds = [&](int codeCh1, int codeCh14) {
            tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, quint16(codes + 6), quint16(codeCh1)),
                                   tarnu::RegOp(tarnu::OpMode::Write, quint16(chip1 + 1), quint16(codeCh14))};
            QVERIFY(sim.execute(ops));
        };
        const auto states = [&] {
            // One tick passes before the read, so the states are taken after the new thresholds
            // had time to act.
            sim.advance(SimulatedHovBoard::LiveTickMs);
            return quint16(sim.reg(quint16(sim.inputBase() + HovInputModule::REG_CH_STATES)));
        };
        setThresholds(HovDacConverter::thresholdToCode(500), HovDacConverter::thresholdToCode(500));
        quint16 now = states();
        QVERIFY(!(now & (1u << 1)));  // 100 mV pulses stay below 500 mV
        QVERIFY(now & (1u << 14));    // 750 mV pulses reach above
        // Now 100 mV is above its 50 mV threshold and 750 mV is below its 900 mV, so both bits
        // must flip. A bit stuck at either level fails one of the two rounds.
        setThresholds(HovDacConverter::thresholdToCode(50), HovDacConverter::thresholdToCode(900));
        now = states();
        QVERIFY(now & (1u << 1));
        QVERIFY(!(now & (1u << 14)));
    }

    void streamsWhileTheStreamIsOn()
    {
        SimulatedHovBoard sim(DeviceIndex(0xD8, 7));
        sim.setStreamInterval(5);
        QSignalSpy blocks(&sim, &SimulatedBoard::dataBlock);
        const quint16 enabled = quint16(sim.streamBase() + HovStreamModule::REG_ENABLED);
        tarnu::RegOpVector on{tarnu::RegOp(tarnu::OpMode::Write, enabled, 1)};
        QVERIFY(sim.execute(on));
        // Returns at the first block; the 2 s are just an upper limit.
        QVERIFY(blocks.wait(2000));
        tarnu::RegOpVector off{tarnu::RegOp(tarnu::OpMode::Write, enabled, 0)};
        QVERIFY(sim.execute(off));
        QVERIFY(!sim.softRun());
    }

    void registeredForSimulation()
    {
        // Linking the board object registers the simulated unit for its kind.
        QVERIFY(HovDevice::staticMetaObject.className());
        QVERIFY(SimulatedBoardFactory::hasKind(HovDevice::DeviceKind));
        QString error;
        const auto boards = SimulatedBoardFactory::createSimulatedBoards(QStringLiteral("1"), HovDevice::DeviceKind, &error);
        // A failure leaves the slot here with the factory's message, before boards is
        // dereferenced.
        QVERIFY2(boards, qPrintable(error));
        QCOMPARE(boards->size(), 1);
        // The factory hands back indexes, and the board objects are looked up in the registry. The
        // cast gives null if another kind of board was created.
        auto *sim = qobject_cast<SimulatedHovBoard *>(SimulatedBoardRegistry::instance().board(boards->first()));
        QVERIFY(sim);
        QVERIFY(sim->isLive());
        // The registry is shared by the whole process, so the board is removed again.
        SimulatedBoardRegistry::instance().clear();
    }
};

QTEST_GUILESS_MAIN(TestSimulatedHovBoard)
#include "tst_SimulatedHovBoard.moc"
