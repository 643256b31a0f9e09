// The counter unit's board object against a simulated unit: modules and build parameters at
// connection, the configuration write rules, the status read and the companion.

#include "HovBoardFixture.h"
#include "HovDeviceGlobal.h"

#include <qem-daq/device/modules/Ddr3StreamFifoModule.h>
#include <qem-daq/device/modules/HovCycleCountersModule.h>
#include <qem-daq/device/modules/HovHistModule.h>
#include <qem-daq/device/modules/HovInputModule.h>
#include <qem-daq/device/modules/HovStreamModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

#include <QtTest>

namespace {

// Builds one configuration that gives the stream, plot histogram 2, log histogram 1, input 3 and
// threshold 0 a value of their own. It returns a fresh, equal value per call, so a test can change
// one field of a second copy and apply it, and that field is then the only difference from what
// was applied before.
ModularDeviceConfig hovEntry()
{
    ModularDeviceConfig entry;
    HovCoreConfig &core = entry.hovCoreConfig;
    core.stream.enabled = 1;
    core.stream.pktTimeout = 250;
    // 70000 does not fit in 16 bits, so the slice length must be split over two registers. A write
    // of the low word alone would leave 4464.
    core.stream.slice = 70000;
    core.stream.ceMonitorEn = {true, false, true};
    core.stream.histCeEn = {false, true};
    HovHistPlotConfig plot;
    plot.sliceTime = 2500;
    plot.enabled = 0;
    core.hist.plotConfigs.insert(2, plot);
    HovHistLogConfig log;
    log.type = 1;
    core.hist.logConfigs.insert(1, log);
    HovInputChConfig input;
    input.inverted = 1;
    input.ch = 9;
    input.ceLut = 0x00F0;
    input.gateLut = 0x0F00;
    core.inputs.insert(3, input);
    core.thresholds.insert(0, 50);
    return entry;
}

// Journal write counts per register block since the last clearJournal(). A zero means the block
// was skipped, so the journal must be cleared just before the step under test.
struct BlockWrites
{
    int stream = 0;
    int hist = 0;
    int input = 0;
};

// Counts writes into the configuration registers. The histogram range ends just before REG_STATUS,
// and the input range starts at REG_INPUT_CFG and spans the words of MAX_HISTS inputs. The braces
// fill BlockWrites in declaration order, so reordering its fields would silently swap the counts.
BlockWrites blockWrites(const HovBoardFixture &f)
{
    return {f.writesInto(f.sim->streamBase(), 0x10), f.writesInto(f.sim->histBase(), HovHistModule::REG_STATUS),
            f.writesInto(quint16(f.sim->inputBase() + HovInputModule::REG_INPUT_CFG),
                         HovInputModule::MAX_HISTS * HovInputModule::INPUT_CFG_WORDS)};
}

} // namespace

// The tests share no board: each makes its own under a number not used by another test. They
// prepare the simulated unit before connecting where a value is read at connection, then drive the
// device and compare its state and signals with the simulated registers and the write journal.
class TestHovDevice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The spies below unpack HovStatus,
    // HovBuildParams and similar arguments from recorded signals, which requires those types to be
    // known to the meta type system.
    void initTestCase() { registerHovTestTypes(); }

    void constructionState();
    void connectionReportsFirmwareAndBuildParams();
    void histCountFollowsInputsWithFixedMap_data();
    void histCountFollowsInputsWithFixedMap();
    void unitWithoutOwnBlocksStillGetsModules();
    void writeConfigWritesBlocks();
    void writeConfigSkipsUnchangedBlocks();
    void thresholdChangeRewritesNoModule();
    void calibrationRewritesEverything();
    void readStatusFillsBlocks();
    void readStatusFailureKeepsLaterBlocks();
    void companionKeepsOwnStatusOnly();
};

void TestHovDevice::constructionState()
{
    HovBoardFixture f(0x301);
    const HovStatus &st = f.dev->getStatus();
    QCOMPARE(st.index, f.index);
    // The block parts are optional, so "not read yet" shows as no value and cannot be mistaken for
    // a block that reported zeros.
    QVERIFY(!st.inputStatus && !st.cycleStatus && !st.histStatus && !st.ddr3StreamFifoStatus);
    QCOMPARE(f.dev->getBuildParams(), HovBuildParams());
    QCOMPARE(f.dev->getCalResult(), CalResult());
    // The histogram timer already runs before any connection. As a child of the device it is
    // deleted together with it.
    QVERIFY(f.dev->getHistTimer()->isActive());
    QCOMPARE(f.dev->getHistTimer()->parent(), f.dev.get());
    QVERIFY(!f.dev->getFirstModule<HovInputModule>());
}

void TestHovDevice::connectionReportsFirmwareAndBuildParams()
{
    HovHistMaps defaults;
    // The first map of the pair holds the log histogram defaults, the second the plot histogram
    // defaults, both keyed by histogram number.
    defaults.first.insert(0, HovHistLogConfig{1});
    HovHistPlotConfig plot;
    plot.sliceTime = 5000;
    defaults.second.insert(1, plot);
    HovBoardFixture f(0x302, [&](SimulatedHovBoard &sim) {
        sim.setInputBuildParams({16, 6, 3});
        sim.setStreamBuildParams({5});
        sim.setHistDefaults(defaults);
    });
    // Both spies must exist before connect(), because the firmware and build parameter signals
    // come once, during the connection.
    QSignalSpy fw(f.dev.get(), &HovDevice::deviceConnectedFw);
    QSignalSpy params(f.dev.get(), &HovDevice::buildParametersUpdated);
    QVERIFY(f.connect());

    QCOMPARE(fw.count(), 1);
    QCOMPARE(fw.first().at(0).value<DeviceIndex>(), f.index);
    QCOMPARE(fw.first().at(1).toString(), f.sim->firmwareVersion());
    QCOMPARE(fw.first().at(1).toString(), f.dev->getFirmwareVersionStr());

    QCOMPARE(params.count(), 1);
    const HovBuildParams bp = params.first().at(1).value<HovBuildParams>();
    QCOMPARE(bp, f.dev->getBuildParams());
    QCOMPARE(bp.input, std::optional<HovInputBuildParams>(HovInputBuildParams{16, 6, 3}));
    QCOMPARE(bp.hist, std::optional<HovHistBuildParams>(f.sim->histBuildParams()));
    QCOMPARE(bp.stream, std::optional<HovStreamBuildParams>(HovStreamBuildParams{5}));
    QVERIFY(bp.histMaps);
    QCOMPARE(bp.histMaps->first.value(0).type, quint8(1));
    QCOMPARE(bp.histMaps->second.value(1).sliceTime, quint32(5000));
    // value() returns a default-built configuration for a missing key, so this also holds when the
    // unit gave no default for histogram 0.
    QCOMPARE(bp.histMaps->second.value(0), HovHistPlotConfig());

    // Without firmware defaults the maps are absent.
    HovBoardFixture g(0x303, [](SimulatedHovBoard &sim) { sim.clearHistDefaults(); });
    QVERIFY(g.connect());
    QVERIFY(!g.dev->getBuildParams().histMaps);
}

// The two blocks report different histogram counts, 3 from the input block and 8 from the
// histogram block, so the number of channels in the status shows which count the device used.
void TestHovDevice::histCountFollowsInputsWithFixedMap_data()
{
    QTest::addColumn<int>("memMap");
    QTest::addColumn<int>("channels");
    QTest::newRow("fixed map: the input block's count") << 1 << 3;
    QTest::newRow("own map: the histogram block's count") << 0 << 8;
}

void TestHovDevice::histCountFollowsInputsWithFixedMap()
{
    QFETCH(int, memMap);
    QFETCH(int, channels);
    HovBoardFixture f(0x304, [&](SimulatedHovBoard &sim) {
        sim.setInputBuildParams({16, 3, 4});
        // Starts from the simulated unit's own parameters, so only the map flag and the count
        // differ from its normal setup.
        HovHistBuildParams hist = sim.histBuildParams();
        hist.memMap = quint16(memMap);
        hist.nHist = 8;
        sim.setHistBuildParams(hist);
    });
    QVERIFY(f.connect());
    QVERIFY(f.dev->readStatus());
    QCOMPARE(f.dev->getStatus().histStatus->channels.size(), channels);
}

void TestHovDevice::unitWithoutOwnBlocksStillGetsModules()
{
    const DeviceIndex index(HovDevice::DeviceKind, 0x305);
    // No fixture here: the generic unit is registered by hand under the index the device will look
    // for, and removed by hand at the end. The inner scope destroys the device before its unit
    // leaves the registry.
    SimulatedBoardRegistry::instance().add(SimulatedBoardFactory::createGeneric(index));
    {
        HovDevice dev(index);
        QSignalSpy params(&dev, &HovDevice::buildParametersUpdated);
        QSignalSpy connected(&dev, &QtVuskDevice::deviceConnected);
        dev.setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        // wait() counts only signals that arrive while it runs, so this relies on the connection
        // completing from the event loop, not inside setHostAddress().
        QVERIFY(connected.wait(5000));
        QVERIFY(dev.getFirstModule<HovInputModule>());
        QVERIFY(dev.getFirstModule<HovHistModule>());
        QVERIFY(dev.getFirstModule<HovStreamModule>());
        QVERIFY(dev.getFirstModule<HovCycleCountersModule>());
        QVERIFY(dev.getFirstModule<Ddr3StreamFifoModule>());
        // The module object exists although the unit lacks the block. Code that uses a module must
        // therefore ask isBusAccessible(), as a non-null pointer does not show that the block is
        // there.
        QVERIFY(!dev.getFirstModule<HovInputModule>()->isBusAccessible());
        QCOMPARE(params.count(), 1);
        QCOMPARE(params.first().at(1).value<HovBuildParams>(), HovBuildParams());
        // Its blocks cannot be read: the status read fails, and no histograms are read.
        QVERIFY(!dev.readStatus());
        QSignalSpy hists(&dev, &HovDevice::histUpdated);
        dev.readHists();
        QVERIFY(hists.isEmpty());
    }
    SimulatedBoardRegistry::instance().remove(index);
}

void TestHovDevice::writeConfigWritesBlocks()
{
    HovBoardFixture f(0x306);
    QVERIFY(f.connect());
    QVERIFY(f.apply(hovEntry()));

    QCOMPARE(f.sim->streamReg(HovStreamModule::REG_ENABLED), quint16(1));
    QCOMPARE(f.sim->streamReg(HovStreamModule::REG_PKT_TIMEOUT), quint16(250));
    // The low word comes first: 70000 = 1 * 65536 + 4464, so REG_SLICE holds 4464 and the next
    // register 1.
    QCOMPARE(quint32(f.sim->streamReg(HovStreamModule::REG_SLICE)) | quint32(f.sim->streamReg(HovStreamModule::REG_SLICE + 1)) << 16,
             quint32(70000));
    // List index n becomes bit n: true, false, true gives 0b101.
    QCOMPARE(f.sim->streamReg(HovStreamModule::REG_CE_MONITOR_EN), quint16(0b101));
    // Histograms past histCeEn's end take the default flag (on): 0 off, 1 on, 2..15 on.
    QCOMPARE(f.sim->streamReg(HovStreamModule::REG_HIST_CE_EN), quint16(0xFFFE));
    // The second word would carry flags from histogram 16 on. It stays 0, so the default flag is
    // filled in only up to 15.
    QCOMPARE(f.sim->streamReg(HovStreamModule::REG_HIST_CE_EN + 1), quint16(0));
    QCOMPARE(f.sim->plotConfig(2).sliceTime, quint32(2500));
    QCOMPARE(f.sim->plotConfig(2).enabled, quint8(0));
    QCOMPARE(f.sim->logConfig(1).type, quint8(1));
    QCOMPARE(f.sim->inputConfig(3), hovEntry().hovCoreConfig.inputs.value(3));
}

void TestHovDevice::writeConfigSkipsUnchangedBlocks()
{
    HovBoardFixture f(0x307);
    QVERIFY(f.connect());
    QVERIFY(f.apply(hovEntry()));
    // The first apply had to write the blocks. Clearing the journal leaves only the second,
    // identical write to be counted.
    f.sim->clearJournal();
    QVERIFY(f.dev->writeConfig());
    const BlockWrites w = blockWrites(f);
    QCOMPARE(w.stream, 0);
    QCOMPARE(w.hist, 0);
    QCOMPARE(w.input, 0);

    // Only the stream changes: only the stream is written.
    ModularDeviceConfig entry = hovEntry();
    entry.hovCoreConfig.stream.pktTimeout = 300;
    f.sim->clearJournal();
    QVERIFY(f.apply(entry));
    const BlockWrites s = blockWrites(f);
    QVERIFY(s.stream > 0);
    QCOMPARE(s.hist, 0);
    QCOMPARE(s.input, 0);
}

// A threshold belongs to the configuration but to none of the three counted blocks, so changing it
// from 50 to 120 must leave their registers alone.
void TestHovDevice::thresholdChangeRewritesNoModule()
{
    HovBoardFixture f(0x308);
    QVERIFY(f.connect());
    QVERIFY(f.apply(hovEntry()));
    ModularDeviceConfig entry = hovEntry();
    entry.hovCoreConfig.thresholds[0] = 120;
    f.sim->clearJournal();
    QVERIFY(f.apply(entry));
    const BlockWrites w = blockWrites(f);
    QCOMPARE(w.stream, 0);
    QCOMPARE(w.hist, 0);
    QCOMPARE(w.input, 0);
    // Proves that the new threshold did reach the unit. Without this check the three zeros would
    // also pass if nothing had been written.
    QVERIFY(f.writesInto(f.sim->dacBase(), 0x30) > 0);
}

// The configuration stays the same throughout, so the writes counted at the end come from the
// cache being dropped by the calibration, not from a changed value.
void TestHovDevice::calibrationRewritesEverything()
{
    HovBoardFixture f(0x309);
    QVERIFY(f.connect());
    QVERIFY(f.apply(hovEntry()));
    QSignalSpy finished(f.dev.get(), &ModularVuskDevice::calibrateFinished);
    f.dev->startCalibration(f.dev->configKey);
    QVERIFY(finished.wait(5000));
    QVERIFY(!f.dev->configCacheValid);
    // Must stand between the check above and the wait below. The invalid cache shows that the
    // rewrite is still to come, and the wait runs the event loop in which it happens; clearing
    // later would erase the writes to be counted.
    f.sim->clearJournal();
    QTRY_VERIFY(f.dev->configCacheValid);
    const BlockWrites w = blockWrites(f);
    QVERIFY(w.stream > 0);
    QVERIFY(w.hist > 0);
    QVERIFY(w.input > 0);
}

void TestHovDevice::readStatusFillsBlocks()
{
    HovBoardFixture f(0x30A, [](SimulatedHovBoard &sim) {
        sim.setInputBuildParams({16, 4, 3});
        sim.setInputStatus(0x12345678, 0x0042, 0x8000, {true, false, true});
        HovGateStatus gate;
        gate.activeGateCnt = 5;
        gate.fullGateCnt = 4;
        // 1.7e18 ns is 1.7e9 s, the value lastGateStart() must return. Only the start flag is set
        // below, so lastGateEnd() must report itself invalid.
        gate.lastStartNs = 1'700'000'000'000'000'000ull;
        gate.timeFlags = HovGateStatus::TIME_START_VALID;
        gate.gateCnt = 9;
        // Both this time and the cycle period are too large for a signed 32-bit value, and the
        // period of 6e9 ns also for an unsigned one, so a lost high word would show.
        gate.curGateTime = 2'500'000'000;
        gate.gateOpen = 1;
        gate.cyclePeriod = 6'000'000'000;
        gate.cyclePeriodValid = 1;
        sim.setGate(2, gate);
        sim.setCurStates(0b100);
        sim.setSlicesWritten(1, 77);
        sim.setHistChState(1, 0xABCDEF01);
        sim.setDdr3Status({3, 1000, 2000, 7});
    });
    QVERIFY(f.connect());
    QSignalSpy statuses(f.dev.get(), &HovDevice::statusUpdated);
    QSignalSpy cycles(f.dev.get(), &HovDevice::cycleStatusUpdated);
    QVERIFY(f.dev->readStatus());
    QCOMPARE(statuses.count(), 1);
    const HovStatus st = statuses.first().first().value<HovStatus>();
    // The signal carries the same status that getStatus() returns, so listeners and callers see
    // one state after a successful read.
    QCOMPARE(st, f.dev->getStatus());
    QVERIFY(st.connected);
    QCOMPARE(st.index, f.index);
    QVERIFY(st.sensors);

    QVERIFY(st.inputStatus);
    QCOMPARE(st.inputStatus->status, quint32(0x12345678));
    QCOMPARE(st.inputStatus->flags, quint16(0x0042));
    QCOMPARE(st.inputStatus->chStates, quint16(0x8000));
    QCOMPARE(st.inputStatus->ceInputStates(), (QVector<bool>{true, false, true}));

    QVERIFY(st.cycleStatus);
    QCOMPARE(st.cycleStatus->curStates, quint64(0b100));
    QCOMPARE(st.cycleStatus->gates.size(), 16); // the histogram block's gates
    const HovGateStatus g = st.cycleStatus->gates[2];
    QCOMPARE(g.activeGateCnt, quint32(5));
    QCOMPARE(g.fullGateCnt, quint32(4));
    QCOMPARE(g.gateCnt, quint32(9));
    QCOMPARE(g.curGateTime, qint64(2'500'000'000));
    QCOMPARE(g.gateOpen, quint8(1));
    QCOMPARE(g.cyclePeriod, qint64(6'000'000'000));
    QCOMPARE(g.cyclePeriodValid, quint8(1));
    QCOMPARE(g.lastGateStart().seconds, 1.7e9);
    QVERIFY(g.lastGateStart().valid);
    QVERIFY(!g.lastGateEnd().valid);

    QVERIFY(st.histStatus);
    QCOMPARE(st.histStatus->channels.size(), 4); // fixed map: the input block's count
    QCOMPARE(st.histStatus->channels[1].slicesWritten, quint32(77));
    QCOMPARE(st.histStatus->channels[1].state, quint32(0xABCDEF01));

    QCOMPARE(st.ddr3StreamFifoStatus, std::optional<Ddr3StreamFifoStatus>(Ddr3StreamFifoStatus{3, 1000, 2000, 7}));

    QCOMPARE(cycles.count(), 1);
    QCOMPARE(cycles.first().at(0).value<DeviceIndex>(), f.index);
    QCOMPARE(cycles.first().at(1).value<HovCycleStatus>(), *st.cycleStatus);
}

// The status read takes the input block, then the histogram block, then the FIFO, and stops at the
// first failure. What was read before the failure is already stored, so getStatus() can then hold
// values from two different reads.
void TestHovDevice::readStatusFailureKeepsLaterBlocks()
{
    HovBoardFixture f(0x30B, [](SimulatedHovBoard &sim) { sim.setDdr3Status({1, 2, 3, 4}); });
    QVERIFY(f.connect());
    // This good read supplies the old FIFO status. Without it the last check could not tell a kept
    // value from one that was not read at all.
    QVERIFY(f.dev->readStatus());
    f.sim->setDdr3Status({9, 9, 9, 9});
    f.sim->setInputStatus(0, 0, 0x0001, {});
    // The histogram block's status cannot be read.
    f.sim->failAddress(quint16(f.sim->histBase() + HovHistModule::REG_STATUS));
    QSignalSpy statuses(f.dev.get(), &HovDevice::statusUpdated);
    QVERIFY(!f.dev->readStatus());
    // A failed read emits nothing, so listeners of statusUpdated do not receive the mixed state
    // that getStatus() now returns.
    QVERIFY(statuses.isEmpty());
    const HovStatus &st = f.dev->getStatus();
    QCOMPARE(st.inputStatus->chStates, quint16(0x0001)); // before it: new
    QVERIFY(st.cycleStatus);
    QVERIFY(!st.histStatus);                              // the failed one: absent
    QCOMPARE(st.ddr3StreamFifoStatus->status, quint16(1)); // after it: as before
}

void TestHovDevice::companionKeepsOwnStatusOnly()
{
    HovBoardFixture f(0x30C);
    // release() takes the board away from the fixture, since the companion will delete it and two
    // owners would delete it twice. The QPointer turns null when the board is destroyed, which the
    // last check uses.
    QPointer<HovDevice> board(f.dev.release());
    {
        HovDeviceGlobal companion(board);
        QCOMPARE(companion.getDevice(), board.data());
        QCOMPARE(companion.getDeviceIndex(), f.index);
        QSignalSpy connected(board.data(), &QtVuskDevice::deviceConnected);
        board->setHostAddress(f.index, QHostAddress(QHostAddress::LocalHost), 0);
        QVERIFY(connected.wait(5000));
        QVERIFY(board->readStatus());
        // Nothing is handed over by hand: the companion picked the status up from the board's own
        // read.
        QCOMPARE(companion.getHovStatus(), board->getStatus());

        // A status with a foreign index and a visible difference, the missing input block. If the
        // companion accepted it, the comparison below would fail.
        HovStatus other = board->getStatus();
        other.index = DeviceIndex(HovDevice::DeviceKind, 0x999);
        other.inputStatus.reset();
        companion.statusUpdated(other);
        QCOMPARE(companion.getHovStatus(), board->getStatus());
    }
    // The companion owns the board: it goes with it.
    QTRY_VERIFY(board.isNull());
}

QTEST_GUILESS_MAIN(TestHovDevice)
#include "tst_HovDevice.moc"
