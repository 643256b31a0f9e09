// Histogram readout of a counter unit: sizes, addresses, counts and the curves made of them, read
// from a simulated unit's memory (the journal shows what was read where).

#include "HovBoardFixture.h"
#include "HovHistReadout.h"

#include <qem-daq/device/modules/HovCycleCountersModule.h>

#include <QtTest>

#include <cmath>

namespace {

// Configures a single plot histogram and leaves the rest at defaults. The slice time is in
// microseconds: 500 appears as 0.0005 s in the curves. Histograms without an entry use the
// default, which is enabled with slices of 1 ms.
ModularDeviceConfig withPlot(int hId, quint32 sliceTime, quint8 enabled = 1)
{
    ModularDeviceConfig entry;
    HovHistPlotConfig plot;
    plot.sliceTime = sliceTime;
    plot.enabled = enabled;
    entry.hovCoreConfig.hist.plotConfigs.insert(hId, plot);
    return entry;
}

// Sizes are given as base 2 logarithms: logSizeLog2 4 means 16 bins and plotSizeLog2 6 means 64
// slices. With memMap 1 the device ignores both bases and uses its fixed addresses.
HovHistBuildParams histParams(quint16 memMap, quint32 logBase, quint16 logSizeLog2, quint32 plotBase,
                              quint16 plotSizeLog2, quint16 nHist = 4)
{
    HovHistBuildParams p;
    p.memMap = memMap;
    p.nHist = nHist;
    p.logBase = logBase;
    p.logSizeLog2 = logSizeLog2;
    p.plotBase = plotBase;
    p.plotSizeLog2 = plotSizeLog2;
    return p;
}

// gateOpen and curGateTime keep their defaults. The gate count tells one gate from the next, and a
// change of it makes the plot readout start again.
HovGateStatus closedGate(quint32 gateCnt)
{
    HovGateStatus g;
    g.gateCnt = gateCnt;
    return g;
}

// The gate time is in nanoseconds, while the curves use seconds.
HovGateStatus openGate(quint32 gateCnt, qint64 curGateTimeNs)
{
    HovGateStatus g;
    g.gateCnt = gateCnt;
    g.gateOpen = 1;
    g.curGateTime = curGateTimeNs;
    return g;
}

// nHist goes to the input block, while params carries the histogram block's own count. With memMap
// 1 the input block's count decides: 3 here with the default 4 in params gives histograms 0 to 2.
// With memMap 0 the count in params decides.
void setupUnit(SimulatedHovBoard &sim, const HovHistBuildParams &params, quint16 nHist = 4)
{
    sim.setInputBuildParams({16, nHist, 4});
    sim.setHistBuildParams(params);
}

} // namespace

// The arithmetic tests call the hovhist functions directly, without a board. The others prepare a
// simulated unit, connect, run a readout pass and check two things: the curves it delivers and the
// journal's memory reads, given as pairs of start address and word count. The device keeps a plot
// history per histogram between passes, so the order of passes within a test matters.
class TestHovHistReadout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerHovTestTypes(); }

    // ---- arithmetic ----
    void histSize_data();
    void histSize();
    void logPoints();
    void plotCurveCut_data();
    void plotCurveCut();

    // ---- log histogram on the unit ----
    void logReadAddresses_data();
    void logReadAddresses();
    void logValues();

    // ---- plot histogram on the unit ----
    void plotReadsOnlyNewSlices();
    void plotAddressesFollowMemoryMap_data();
    void plotAddressesFollowMemoryMap();
    void plotRestartsAtNewGate();
    void plotOpenGateRunsOnToGateTime();
    void plotWrittenCountClampedToSize();
    void plotReadPositionNeverWraps();
    void plotSliceTimeZeroGivesNoPlot();

    // ---- passes ----
    void passSkipsWhatCannotBeRead();
    void passWithNothingEnabledEmitsEmptyMap();
    void failedLogReadLeavesPlotHistoryAlone();
    void histogramWithoutGateRecordIsLeftOut();
    void disconnectedBoardEmitsNothingAndKeepsTimer();
};

void TestHovHistReadout::histSize_data()
{
    QTest::addColumn<int>("log2");
    // Wider than the quint32 under test, so -1 can stand for "no value" without colliding with a
    // real size.
    QTest::addColumn<qint64>("size"); // -1: no value
    QTest::newRow("0") << 0 << qint64(1);
    QTest::newRow("12") << 12 << qint64(4096);
    QTest::newRow("15") << 15 << qint64(32768);
    // 2^16 = 65536 is one more than 16 bits can hold, so 15 is the largest accepted exponent.
    QTest::newRow("16 is past 16 bits") << 16 << qint64(-1);
    // Shifting a 32-bit value by 32 or more is undefined in C++, so the exponent has to be checked
    // before the shift, not the result after it.
    QTest::newRow("32 is past the type") << 32 << qint64(-1);
    QTest::newRow("65535") << 65535 << qint64(-1);
}

void TestHovHistReadout::histSize()
{
    QFETCH(int, log2);
    QFETCH(qint64, size);
    const std::optional<quint32> got = hovhist::histSize(quint16(log2));
    if (size < 0)
        QVERIFY(!got);
    else
        QCOMPARE(qint64(got.value()), size);
}

// Bin i lies at 8e-3 * exp(i / 54), so 54 bins further x has grown by a factor of e. An empty bin
// gives 0.1 instead of 0, a value that still has a logarithm.
void TestHovHistReadout::logPoints()
{
    const HovHistData points = hovhist::logHistPoints({0, 5, 0, 7});
    QCOMPARE(points.size(), 4);
    QCOMPARE(points[0].x, 8e-3);
    QCOMPARE(points[0].y, 0.1);
    QCOMPARE(points[1].y, 5.0);
    QCOMPARE(points[3].y, 7.0);
    QVERIFY(qFuzzyCompare(hovhist::logBinX(54), 8e-3 * M_E));
    QVERIFY(qFuzzyCompare(hovhist::logBinX(108), 8e-3 * M_E * M_E));
    QVERIFY(hovhist::logHistPoints({}).isEmpty());
}

// The slices last 1 s here, so x equals the slice index. A closed gate's curve ends at the last
// slice with counts; an open gate's curve goes on at zero up to the present gate time.
void TestHovHistReadout::plotCurveCut_data()
{
    QTest::addColumn<QVector<quint32>>("counts");
    QTest::addColumn<bool>("open");
    QTest::addColumn<double>("gateTime"); // s
    QTest::addColumn<QVector<double>>("xs");

    // The last slice with counts belongs to the curve.
    QTest::newRow("cut after last hit") << QVector<quint32>{1, 0, 3, 0, 0} << false << 0.0 << QVector<double>{0, 1, 2};
    QTest::newRow("hit in last slice") << QVector<quint32>{0, 0, 2} << false << 0.0 << QVector<double>{0, 1, 2};
    // Without a hit there is no place to cut, so the zero slices stay and the curve is not empty.
    QTest::newRow("no hit keeps all") << QVector<quint32>{0, 0, 0} << false << 0.0 << QVector<double>{0, 1, 2};
    // The hit at 0 is kept, then one zero point stands at the last slice read (x = 2) and another
    // at the gate time of 9.5 s. The slice at x = 1 is dropped because a straight line needs only
    // the end points.
    QTest::newRow("open gate runs on") << QVector<quint32>{4, 0, 0} << true << 9.5
                                      << QVector<double>{0, 2, 9.5};
    // The gate time equals the x of the last slice. It has to lie beyond it for the run-on to be
    // added, so only the slice with counts remains.
    QTest::newRow("open gate not past last slice") << QVector<quint32>{4, 0, 0} << true << 2.0 << QVector<double>{0};
    // With no slice read the run-on starts at 0, so even a gate that has just opened has a line to
    // show.
    QTest::newRow("open gate, nothing read") << QVector<quint32>{} << true << 3.0 << QVector<double>{0, 3};
}

void TestHovHistReadout::plotCurveCut()
{
    QFETCH(QVector<quint32>, counts);
    QFETCH(bool, open);
    QFETCH(double, gateTime);
    QFETCH(QVector<double>, xs);

    PlotHistHistory h;
    // Appending also moves readPos on by the number of slices, which is where the next read of the
    // unit's memory would begin.
    hovhist::appendPlotSlices(&h, counts, 1.0);
    QCOMPARE(int(h.readPos), counts.size());
    const HovGateStatus gate = open ? openGate(1, qint64(gateTime * 1e9)) : closedGate(1);
    const HovHistData curve = hovhist::plotCurve(h, gate);
    QVector<double> gotXs;
    for (const HovHistPoint &p : curve)
        gotXs << p.x;
    QCOMPARE(gotXs, xs);
    // These two points are the run-on at zero. The size condition leaves out the row whose gate
    // time is not past the last slice: its only point is a real slice with counts.
    if (open && xs.size() >= 2) {
        QCOMPARE(curve.last().y, 0.0);
        QCOMPARE(curve[curve.size() - 2].y, 0.0);
    }
}

// The address is the base plus hId times the size, and one word less than the size is read because
// the last bin is left out. Own base, histogram 2, log2 10: 0x1000 + 2 * 1024 = 0x1800, 1023
// words.
void TestHovHistReadout::logReadAddresses_data()
{
    QTest::addColumn<int>("memMap");
    QTest::addColumn<quint32>("logBase");
    QTest::addColumn<int>("log2");
    QTest::addColumn<int>("hId");
    QTest::addColumn<qint64>("address"); // -1: nothing read, no value
    QTest::addColumn<quint32>("count");

    QTest::newRow("fixed map ignores base") << 1 << quint32(0x5000) << 12 << 0 << qint64(0) << quint32(4095);
    QTest::newRow("fixed map, hist 3") << 1 << quint32(0x5000) << 12 << 3 << qint64(3 * 4096) << quint32(4095);
    QTest::newRow("own base") << 0 << quint32(0x1000) << 10 << 2 << qint64(0x1000 + 2 * 1024) << quint32(1023);
    // A size of 1 leaves no bin after the last is dropped. The read is still made with length 0
    // and appears in the journal, and the result is an empty list, not a missing value.
    QTest::newRow("size 1 reads nothing") << 0 << quint32(0) << 0 << 2 << qint64(2) << quint32(0);
    QTest::newRow("log2 15") << 1 << quint32(0) << 15 << 1 << qint64(32768) << quint32(32767);
    // A size that cannot be used ends the read before the bus is touched: no value and an empty
    // journal.
    QTest::newRow("log2 16") << 1 << quint32(0) << 16 << 1 << qint64(-1) << quint32(0);
    QTest::newRow("log2 40") << 0 << quint32(0x100) << 40 << 0 << qint64(-1) << quint32(0);
}

void TestHovHistReadout::logReadAddresses()
{
    QFETCH(int, memMap);
    QFETCH(quint32, logBase);
    QFETCH(int, log2);
    QFETCH(int, hId);
    QFETCH(qint64, address);
    QFETCH(quint32, count);

    HovBoardFixture f(0x101, [&](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(quint16(memMap), logBase, quint16(log2), 0x40000, 4));
    });
    QVERIFY(f.connect());
    // Drops whatever the connection itself read, so the exact comparison at the end sees this one
    // call alone.
    f.sim->clearJournal();
    const std::optional<HovHistData> points = f.dev->readLogHist(ushort(hId));
    if (address < 0) {
        QVERIFY(!points);
        QVERIFY(f.memReads().isEmpty());
        return;
    }
    QVERIFY(points);
    QCOMPARE(quint32(points->size()), count);
    // The whole list is compared, so the histogram must come in a single read of exactly this
    // range.
    QCOMPARE(f.memReads(), (QList<QPair<quint32, quint32>>{{quint32(address), count}}));
}

void TestHovHistReadout::logValues()
{
    HovBoardFixture f(0x102, [](SimulatedHovBoard &sim) {
        // log2 2 means 4 bins, of which 3 are read: the 7 in the last bin must not turn up in the
        // points.
        setupUnit(sim, histParams(0, 0x800, 2, 0x40000, 4));
        sim.setLogHist(1, {0, 5, 0, 7}); // the last bin is not read
    });
    QVERIFY(f.connect());
    const std::optional<HovHistData> points = f.dev->readLogHist(1);
    QVERIFY(points);
    QCOMPARE(points->size(), 3);
    QCOMPARE(points->at(0).x, 8e-3);
    QCOMPARE(points->at(0).y, 0.1);
    QVERIFY(qFuzzyCompare(points->at(1).x, std::exp(1 / 54.0) * 8e-3));
    QCOMPARE(points->at(1).y, 5.0);
    QCOMPARE(points->at(2).y, 0.1);

    // An all-zero histogram gives size - 1 points of 0.1.
    const std::optional<HovHistData> empty = f.dev->readLogHist(2);
    QVERIFY(empty);
    QCOMPARE(empty->size(), 3);
    for (const HovHistPoint &p : *empty)
        QCOMPARE(p.y, 0.1);
}

void TestHovHistReadout::plotReadsOnlyNewSlices()
{
    HovBoardFixture f(0x103, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6));
        sim.setGate(0, closedGate(7));
        sim.setPlotSlices(0, {2, 0, 4});
        sim.setSlicesWritten(0, 3);
    });
    QVERIFY(f.connect());
    QVERIFY(f.apply(withPlot(0, 500)));

    f.sim->clearJournal();
    std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists && hists->contains(0));
    const quint32 plot0 = HovDevice::FixedPlotBase;
    // contains() instead of equality, because the same pass also reads the log histogram and the
    // unit's other histograms.
    QVERIFY(f.memReads().contains({plot0, 3}));
    HovHist h = hists->value(0);
    QCOMPARE(h.plot.size(), 3);
    QCOMPARE(h.plot[1].x, 0.0005);
    // The y values are rates, counts divided by the slice time: 2 / 0.0005 s = 4000 per second.
    QCOMPARE(h.plot[0].y, 2 / 0.0005);
    QCOMPARE(h.plot[2].y, 4 / 0.0005);
    QCOMPARE(h.gateCnt, 7);
    QCOMPARE(h.sliceTime, 0.0005);
    // This gate is closed and its record holds no gate time, so the time comes from the slices
    // written: 3 * 0.5 ms = 1.5 ms.
    QCOMPARE(h.curGateTime, 3 * 0.0005);
    QCOMPARE(h.time.size(), 15);

    // Two more slices without counts: only they are read, and the curve still ends at the last
    // slice with counts, which it keeps.
    f.sim->setSlicesWritten(0, 5);
    f.sim->clearJournal();
    hists = f.pass();
    QVERIFY(hists && hists->contains(0));
    // The second read begins at the saved position 3 and takes 5 - 3 = 2 slices.
    QVERIFY(f.memReads().contains({plot0 + 3, 2}));
    h = hists->value(0);
    QCOMPARE(h.plot.size(), 3);
    QCOMPARE(h.plot.last().y, 4 / 0.0005);
    QCOMPARE(f.dev->plotHistoryOf(0).readPos, quint16(5));
    // The history keeps the empty slices that the curve leaves out. The cut is made anew per
    // curve, so a later hit can bring them back between the hits.
    QCOMPARE(f.dev->plotHistoryOf(0).points.size(), 5);
    QCOMPARE(h.curGateTime, 5 * 0.0005);
}

// Plot histograms of 64 slices lie one after another. The fixed map starts at 0x20000 whatever
// plotBase says, so histogram 2 is at 0x20000 + 128 = 0x20080; with its own map histogram 3 is at
// 0x30000 + 192 = 0x300C0.
void TestHovHistReadout::plotAddressesFollowMemoryMap_data()
{
    QTest::addColumn<int>("memMap");
    QTest::addColumn<quint32>("plotBase");
    QTest::addColumn<int>("hId");
    QTest::addColumn<quint32>("address");

    QTest::newRow("fixed map, hist 0") << 1 << quint32(0x30000) << 0 << quint32(0x20000);
    QTest::newRow("fixed map, hist 2") << 1 << quint32(0x30000) << 2 << quint32(0x20000 + 2 * 64);
    QTest::newRow("own base, hist 3") << 0 << quint32(0x30000) << 3 << quint32(0x30000 + 3 * 64);
}

void TestHovHistReadout::plotAddressesFollowMemoryMap()
{
    QFETCH(int, memMap);
    QFETCH(quint32, plotBase);
    QFETCH(int, hId);
    QFETCH(quint32, address);

    HovBoardFixture f(0x104, [&](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(quint16(memMap), 0, 4, plotBase, 6));
        sim.setSlicesWritten(hId, 2);
    });
    QVERIFY(f.connect());
    f.sim->clearJournal();
    QVERIFY(f.pass());
    QVERIFY(f.memReads().contains({address, 2}));
    // The simulated unit must work out the same address as the device, or the slices the other
    // tests store would not be where the device reads.
    QCOMPARE(f.sim->plotHistAddress(hId), address);
}

// The first pass leaves the read position at 4 and the last hit at 1. Gate 4 then has only 3
// slices, so reading on from the old position would miss them; the changed gate count must clear
// the history first.
void TestHovHistReadout::plotRestartsAtNewGate()
{
    HovBoardFixture f(0x105, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6));
        sim.setGate(1, closedGate(3));
        sim.setPlotSlices(1, {0, 9, 0, 0});
        sim.setSlicesWritten(1, 4);
    });
    QVERIFY(f.connect());
    QVERIFY(f.pass());
    QCOMPARE(f.dev->plotHistoryOf(1).lastHit, std::optional<int>(1));
    QCOMPARE(f.dev->plotHistoryOf(1).gateCnt, 3);

    // A new gate: fewer slices written than read so far.
    f.sim->setGate(1, closedGate(4));
    f.sim->setPlotSlices(1, {0, 0, 0, 0});
    f.sim->setSlicesWritten(1, 3);
    f.sim->clearJournal();
    const std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists && hists->contains(1));
    // Histogram 1 begins 64 slices after the base, and the read starts at its first slice again,
    // not at slice 4.
    QVERIFY(f.memReads().contains({HovDevice::FixedPlotBase + 64, 3}));
    const PlotHistHistory h = f.dev->plotHistoryOf(1);
    QCOMPARE(h.gateCnt, 4);
    QCOMPARE(int(h.readPos), 3);
    // The old gate's last hit does not cut the new gate's curve.
    QVERIFY(!h.lastHit);
    // With no hit in the new gate the 3 slices stay. A last hit of 1 left over from gate 3 would
    // have cut the curve to 2 points.
    QCOMPARE(hists->value(1).plot.size(), 3);
    QCOMPARE(hists->value(1).gateCnt, 4);
}

void TestHovHistReadout::plotOpenGateRunsOnToGateTime()
{
    HovBoardFixture f(0x106, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6));
        // No configuration is applied in this test, so the default slice time of 1 ms holds.
        sim.setGate(0, openGate(1, 10'000'000)); // 10 ms into the gate
        sim.setPlotSlices(0, {1, 1, 0, 0, 0});
        sim.setSlicesWritten(0, 5);
    });
    QVERIFY(f.connect());
    const std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists && hists->contains(0));
    const HovHistData plot = hists->value(0).plot;
    // Slices 0 and 1 (1 ms each), then down to zero at the last slice read and on to 10 ms.
    QCOMPARE(plot.size(), 4);
    QCOMPARE(plot[1].x, 0.001);
    QCOMPARE(plot[2].x, 0.004);
    QCOMPARE(plot[2].y, 0.0);
    QCOMPARE(plot[3].x, 0.01);
    QCOMPARE(plot[3].y, 0.0);
}

// The unit may report more slices than a histogram can hold. Taking 1000 at its word would read on
// through the following histograms, so the device limits the count to the size, here 16.
void TestHovHistReadout::plotWrittenCountClampedToSize()
{
    HovBoardFixture f(0x107, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 4)); // plot histograms of 16 slices
        sim.setSlicesWritten(0, 1000);
        // Placed directly behind histogram 0, at base + 16. A read that goes too far would bring
        // this count into the history, where the last loop expects zeros only.
        sim.setPlotSlices(1, {77}); // first slice of the next histogram
    });
    QVERIFY(f.connect());
    f.sim->clearJournal();
    std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists && hists->contains(0));
    QVERIFY(f.memReads().contains({HovDevice::FixedPlotBase, 16}));
    QCOMPARE(f.dev->plotHistoryOf(0).points.size(), 16);

    // The count stays above the size: nothing more is read, nothing of the next histogram.
    f.sim->clearJournal();
    hists = f.pass();
    QVERIFY(hists && hists->contains(0));
    // The pass read the log histogram, and no word of either plot histogram.
    QVERIFY(f.memReads().contains({0, 15})); // all bins but the last
    // Words are summed instead of looking for entries, because a read of length 0 at the end
    // position may still be in the journal. The range of 32 covers histograms 0 and 1.
    quint32 plotWords = 0;
    for (const auto &read : f.memReads())
        if (read.first >= HovDevice::FixedPlotBase && read.first < HovDevice::FixedPlotBase + 32)
            plotWords += read.second;
    QCOMPARE(plotWords, quint32(0));
    QCOMPARE(f.dev->plotHistoryOf(0).points.size(), 16);
    for (const HovHistPoint &p : f.dev->plotHistoryOf(0).points)
        QCOMPARE(p.y, 0.0);
}

// The read position has 16 bits, and 2^15 = 32768 slices is the largest size allowed. The reported
// 70000 would wrap to 4464 in it, so the count must be limited to the size before it is stored.
void TestHovHistReadout::plotReadPositionNeverWraps()
{
    HovBoardFixture f(0x108, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(0, 0, 4, 0x100000, 15), 1); // 32768 slices
        sim.setGate(0, closedGate(2));
        sim.setSlicesWritten(0, 70000);
    });
    QVERIFY(f.connect());
    QVERIFY(f.pass());
    PlotHistHistory h = f.dev->plotHistoryOf(0);
    QCOMPARE(int(h.readPos), 32768);
    QCOMPARE(h.points.size(), 32768);

    // Still more than the size written: no restart, no second read of the same slices.
    f.sim->clearJournal();
    QVERIFY(f.pass());
    h = f.dev->plotHistoryOf(0);
    QCOMPARE(int(h.readPos), 32768);
    QCOMPARE(h.points.size(), 32768);
    QCOMPARE(h.gateCnt, 2);
    // The second pass asks for 32768 - 32768 = 0 slices at the end position: the read is made but
    // moves nothing.
    QVERIFY(f.memReads().contains({0x100000 + 32768, 0}));
}

// Rates are counts divided by the slice time, so a slice time of 0 has no valid curve. The
// histogram is left out of the map, no history is made for it and its slices are not read.
void TestHovHistReadout::plotSliceTimeZeroGivesNoPlot()
{
    HovBoardFixture f(0x109, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6));
        sim.setSlicesWritten(0, 4);
        // Histogram 1 has as many slices but the default slice time. It shows that the pass goes
        // on after leaving out histogram 0.
        sim.setSlicesWritten(1, 4);
    });
    QVERIFY(f.connect());
    QVERIFY(f.apply(withPlot(0, 0)));
    f.sim->clearJournal();
    const std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists);
    QVERIFY(!hists->contains(0));
    QVERIFY(hists->contains(1));
    QVERIFY(!f.dev->hasPlotHistory(0));
    QVERIFY(!f.memReads().contains({HovDevice::FixedPlotBase, 4}));
    QCOMPARE(f.dev->readPlotHist(0), std::optional<HovHistData>());
}

void TestHovHistReadout::passSkipsWhatCannotBeRead()
{
    HovBoardFixture f(0x10A, [](SimulatedHovBoard &sim) {
        // log2 16 gives no size, so the log part has no value. The entire histogram is then
        // dropped, although its plot part with 64 slices could be read.
        setupUnit(sim, histParams(1, 0, 16, 0, 6), 3); // log histograms too large to read
    });
    QVERIFY(f.connect());
    std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists);
    QVERIFY(hists->isEmpty());
    QVERIFY(!f.dev->hasPlotHistory(0));

    // Only the histograms the unit has are read, and a disabled one is not.
    HovBoardFixture g(0x10B, [](SimulatedHovBoard &sim) { setupUnit(sim, histParams(1, 0, 4, 0, 6), 3); });
    QVERIFY(g.connect());
    QVERIFY(g.apply(withPlot(1, 1000, 0)));
    g.sim->clearJournal();
    hists = g.pass();
    QVERIFY(hists);
    QCOMPARE(hists->keys(), (QList<int>{0, 2}));
    // Histograms 0 and 2 were read; the disabled one in between was not.
    QVERIFY(g.memReads().contains({0, 15}));
    QVERIFY(g.memReads().contains({32, 15}));
    // Log histograms have 16 bins and plot histograms 64 slices, so these are the two start
    // addresses of histogram 1. Even a read of length 0 there would fail the test.
    for (const auto &read : g.memReads())
        QVERIFY(read.first != 16 && read.first != HovDevice::FixedPlotBase + 64);
}

void TestHovHistReadout::passWithNothingEnabledEmitsEmptyMap()
{
    HovBoardFixture f(0x10C, [](SimulatedHovBoard &sim) { setupUnit(sim, histParams(1, 0, 4, 0, 6), 2); });
    QVERIFY(f.connect());
    ModularDeviceConfig entry = withPlot(0, 1000, 0);
    // Copies the disabled entry to histogram 1, so that both histograms of this unit are off.
    entry.hovCoreConfig.hist.plotConfigs.insert(1, entry.hovCoreConfig.hist.plotConfigs.value(0));
    QVERIFY(f.apply(entry));
    const std::optional<HovDevHists> hists = f.pass();
    // A value holding an empty map differs from no value: the pass did run and reported that there
    // is nothing to show.
    QVERIFY(hists);
    QVERIFY(hists->isEmpty());
}

// The log part is read before the plot part. If it fails, the histogram is skipped before its
// history is created or moved on, so a later pass can still read those slices.
void TestHovHistReadout::failedLogReadLeavesPlotHistoryAlone()
{
    HovBoardFixture f(0x10D, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6), 1);
        sim.setSlicesWritten(0, 2);
    });
    QVERIFY(f.connect());
    // Set only after connecting, so the connection is not disturbed and just the memory reads of
    // the pass fail.
    f.sim->failOpKind(SimulatedBoard::OpKind::MemRead);
    const std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists);
    QVERIFY(hists->isEmpty());
    QVERIFY(!f.dev->hasPlotHistory(0));
}

void TestHovHistReadout::histogramWithoutGateRecordIsLeftOut()
{
    HovBoardFixture f(0x10E, [](SimulatedHovBoard &sim) {
        setupUnit(sim, histParams(1, 0, 4, 0, 6), 3);
        // The unit has 3 histograms but reports only 2 gates. Histogram 2 has no gate record to
        // take its gate count and time from, so it must be left out rather than read past the end
        // of the list.
        sim.setReg(quint16(sim.cycleBase() + HovCycleCountersModule::REG_NGATES), 2);
    });
    QVERIFY(f.connect());
    const std::optional<HovDevHists> hists = f.pass();
    QVERIFY(hists);
    QCOMPARE(hists->keys(), (QList<int>{0, 1}));
}

// The timer is single shot, so readHists() has to start it again even when the board is not
// connected. Otherwise the first pass without a board would end the periodic readout, also after a
// later connection.
void TestHovHistReadout::disconnectedBoardEmitsNothingAndKeepsTimer()
{
    HovBoardFixture f(0x10F);
    QSignalSpy spy(f.dev.get(), &HovDevice::histUpdated);
    f.dev->readHists();
    QVERIFY(spy.isEmpty());
    QVERIFY(f.dev->getHistTimer()->isActive());
    QCOMPARE(f.dev->getHistTimer()->interval(), 1000);
    QVERIFY(f.dev->getHistTimer()->isSingleShot());

    QVERIFY(f.connect());
    f.sim->setOnline(false);
    // The device notices the loss only while the event loop runs, so the test waits for it before
    // asking for histograms again.
    QTRY_VERIFY(!f.dev->isConnected());
    f.dev->readHists();
    QVERIFY(spy.isEmpty());
    QVERIFY(f.dev->getHistTimer()->isActive());
}

QTEST_GUILESS_MAIN(TestHovHistReadout)
#include "tst_HovHistReadout.moc"
