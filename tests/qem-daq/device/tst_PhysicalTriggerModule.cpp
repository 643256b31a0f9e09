// The physical-trigger block and the White Rabbit block on a board object connected to the
// simulated controller: build information, the settings written (and read back by the board),
// the spill status and counters read, the counters cleared; and a board without the blocks.

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/PhysicalTriggerModule.h>
#include <qem-daq/device/modules/WrStatusModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedYitKibBoard.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Sim = SimulatedYitKibBoard;

class Board : public ModularVuskDevice
{
public:
    // With the poll interval this long, the status reads in a test come from its own calls, not
    // from the timer.
    explicit Board(const DeviceIndex &index) : ModularVuskDevice(index, status) { setStatusPollInterval(3600 * 1000); }
    ModularDeviceStatus status;
    QSharedPointer<PhysicalTriggerModule> phyTrig;

protected:
    // Adds the trigger module after the base class has created its own; phyTrig is null until this
    // has run.
    void createModules() override
    {
        ModularVuskDevice::createModules();
        phyTrig = createSingleModule<PhysicalTriggerModule>();
    }
};

// Pairs a simulated board with the device object that talks to it. Both are tied together by the
// index taken from the simulated board, which the registry uses to find it.
struct Fixture
{
    explicit Fixture(SimulatedBoard *simulated) : index(simulated->index()), sim(simulated)
    {
        SimulatedBoardRegistry::instance().add(sim);
        board = std::make_unique<Board>(index);
    }
    // The device object must go before its simulated counterpart leaves the registry. Without the
    // explicit reset, board would be destroyed only after this body, so after remove().
    ~Fixture()
    {
        board.reset();
        SimulatedBoardRegistry::instance().remove(index);
    }
    bool connect()
    {
        // The spy has to exist before the address is set, or an early signal would be missed.
        // wait() returns false if no signal arrives within 2000 ms.
        QSignalSpy connected(board.get(), &QtVuskDevice::deviceConnected);
        board->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        return connected.wait(2000);
    }
    // Writes the control register first without and then with the strobe bit, so that each call
    // produces a rising edge even when the previous one left the bit set. The run bit stays set in
    // both writes.
    void strobe()
    {
        tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, Sim::REG_CONTROL, Sim::CONTROL_SOFT_RUN),
                               tarnu::RegOp(tarnu::OpMode::Write, Sim::REG_CONTROL,
                                            Sim::CONTROL_SOFT_RUN | Sim::CONTROL_STROBE)};
        QVERIFY(sim->execute(ops));
    }
    DeviceIndex index;
    SimulatedBoard *sim;
    std::unique_ptr<Board> board;
};

// Fills the settings with values that differ from channel to channel and between the channel
// fields, so that a swapped or shifted register shows up in the comparison.
PhysicalTriggerConfig sampleConfig(int channels)
{
    PhysicalTriggerConfig c;
    c.matchWin = 12;
    c.trigDelay = 40;
    c.l0Extend = 77;
    c.calibTrigger = {true, 125000, 9, 1000};
    c.startMask = 0x10005;
    c.readMask = 0x1000A;
    c.latency = 30;
    c.readPoints = 64;
    c.chWaveformEn = false;
    c.oscDelayed = true;
    c.channels.resize(channels);
    for (int ch = 0; ch < channels; ++ch) {
        // Channel 3, for example, gets flags 0x0F04, reduction factor 5, before time 103 and after
        // time 203.
        c.channels[ch].flags = quint16(0x0F07 ^ ch);
        c.channels[ch].reducFactor = quint16(ch + 2);
        c.channels[ch].beforeTime = quint16(100 + ch);
        c.channels[ch].afterTime = quint16(200 + ch);
    }
    c.rcTrig.auxWord1 = 3;
    c.rcTrig.auxWord2 = 1;
    c.rcTrig.auxReal1 = 2500.5;
    c.rcTrig.auxReal2 = 1000;
    c.rcTrig.auxReal3 = 0.25;
    c.spill = {1, 2, 1500, 4, 800, 6, 1, 9000};
    return c;
}

} // namespace

// Every test that needs a board builds its own Fixture with its own index, 0x31 to 0x35, and the
// fixture removes the board again, so no state passes between tests or data rows.
class tst_PhysicalTriggerModule : public QObject
{
    Q_OBJECT
private slots:
    void buildInformation();
    void configRoundTrip_data();
    void configRoundTrip();
    void statusAndCounters();
    void whiteRabbitStatus();
    void boardWithoutBlocks();
    void rateRegister_data();
    void rateRegister();
};

// The channel counts 24 and 3 given to the simulated board must come back through the module after
// connecting.
void tst_PhysicalTriggerModule::buildInformation()
{
    Fixture f(new Sim(DeviceIndex(0xE3, 0x31), nullptr, 24, 3));
    QVERIFY(f.connect());
    QVERIFY(f.board->phyTrig);
    QVERIFY(f.board->phyTrig->isValid());
    QCOMPARE(f.board->phyTrig->phyNch(), quint8(24));
    QCOMPARE(f.board->phyTrig->auxNch(), quint8(3));
    // After deinit() the module object still exists, but it reports neither a valid record nor an
    // initialized state.
    f.board->phyTrig->deinit();
    QVERIFY(!f.board->phyTrig->isValid());
    QVERIFY(!f.board->phyTrig->isInitialized());
}

void tst_PhysicalTriggerModule::configRoundTrip_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("16 channels, as the board has") << 16;
    QTest::newRow("17 channels: the last is not written") << 17;
    QTest::newRow("4 channels: the others keep theirs") << 4;
}

void tst_PhysicalTriggerModule::configRoundTrip()
{
    QFETCH(int, channels);
    // A new simulated board for each row, so the 4-channel row finds factory values in channels 4
    // to 15 and not those of an earlier row.
    auto *sim = new Sim(DeviceIndex(0xE3, 0x32));
    Fixture f(sim);
    QVERIFY(f.connect());
    const PhysicalTriggerConfig written = sampleConfig(channels);
    QVERIFY(f.board->phyTrig->writeConfig(written));
    PhysicalTriggerConfig expected = written;
    expected.channels = PhysicalTriggerConfig().channels; // the factory channels
    // With 17 channels, qMin limits the copy to indices 0 to 15 and the last one is dropped; with
    // 4, indices 4 to 15 keep the factory values.
    for (int ch = 0; ch < qMin(channels, 16); ++ch)
        expected.channels[ch] = written.channels[ch];
    QCOMPARE(sim->writtenConfig(), expected);
    // One batch.
    QCOMPARE(sim->journal().last().kind, SimulatedBoard::OpKind::Write);
}

void tst_PhysicalTriggerModule::statusAndCounters()
{
    auto *sim = new Sim(DeviceIndex(0xE3, 0x33));
    Fixture f(sim);
    QVERIFY(f.connect());
    PhysicalTriggerConfig config;
    // This rate sets the input count expected below; the other settings keep their defaults.
    config.rcTrig.auxReal1 = 3200;
    QVERIFY(f.board->phyTrig->writeConfig(config));
    f.strobe();
    sim->advance(6500); // into the first spill
    // Strobed again after the time has moved, so that the values read by the module match the live
    // ones of the simulated board.
    f.strobe();

    PhysicalTriggerStatus status;
    QVERIFY(f.board->phyTrig->readStatus(&status));
    QCOMPARE(status.spillStatus, sim->liveSpillStatus());
    QCOMPARE(status.spillStatus.phase(), quint8(SpillStatus::InSpill));
    QCOMPARE(status.counters, sim->liveCounters());
    // Comparing lists also fixes the order of the counter types.
    QCOMPARE(status.counters.keys(), QList<DevCountersTypes>({DevCountersTypes::Input, DevCountersTypes::BeforeAfterErrors,
                                                              DevCountersTypes::InputAfterReduction}));
    QCOMPARE(status.counters.value(DevCountersTypes::Input).value(0).size(), 16);
    QCOMPARE(status.counters.value(DevCountersTypes::Input).value(0).value(15), 1600ull); // 500 ms at 3200 Hz

    // Simulated time does not advance between the clear and the next read, so the counter stays at
    // 0 and the board is still in the same spill.
    QVERIFY(f.board->phyTrig->softClear());
    f.strobe();
    QVERIFY(f.board->phyTrig->readStatus(&status));
    QCOMPARE(status.counters.value(DevCountersTypes::Input).value(0).value(15), 0ull);
    QCOMPARE(status.spillStatus.phase(), quint8(SpillStatus::InSpill));

    // A failed read leaves the record as it was.
    status.spillStatus.count = 99;
    // readStatus() depends on memory reads, so failing that kind of operation is enough to make it
    // return false.
    sim->failOpKind(SimulatedBoard::OpKind::MemRead);
    QVERIFY(!f.board->phyTrig->readStatus(&status));
    QCOMPARE(status.spillStatus.count, 99u);
}

void tst_PhysicalTriggerModule::whiteRabbitStatus()
{
    auto *sim = new Sim(DeviceIndex(0xE3, 0x34));
    Fixture f(sim);
    QVERIFY(f.connect());
    // Set before the advance, because the time codes saved during the spill are expected to count
    // from this time.
    sim->setTaiTime(TaiTime{1800000000, 0});
    sim->advance(7000); // one spill
    // The first argument is the link state and the second the lock state, so the link is up but
    // not locked.
    sim->setWrLink(true, false);
    QVERIFY(f.board->readStatus());
    QVERIFY(f.board->status.wrStatus.has_value());
    const WrStatus &wr = *f.board->status.wrStatus;
    QVERIFY(wr.linkUp);
    QVERIFY(!wr.locked);
    // 7000 ms after the start time gives 1800000007; the saved codes 2 and 3 lie at 6 s and 7 s.
    QCOMPARE(wr.timeCode(), (TaiTime{1800000007, 0}));
    QCOMPARE(wr.savedTimeCode(2), (TaiTime{1800000006, 0}));
    QCOMPARE(wr.savedTimeCode(3), (TaiTime{1800000007, 0}));
}

void tst_PhysicalTriggerModule::boardWithoutBlocks()
{
    // A board of another family: the module exists on an interface without record.
    Fixture f(SimulatedBoardFactory::createGeneric(DeviceIndex(0xE3, 0x35)));
    QVERIFY(f.connect());
    QVERIFY(f.board->phyTrig);
    QVERIFY(!f.board->phyTrig->isValid());
    // Connecting may leave entries in the journal; once it is emptied, the check below proves that
    // the three refused calls sent nothing to the board.
    f.sim->clearJournal();
    QVERIFY(!f.board->phyTrig->writeConfig(PhysicalTriggerConfig()));
    PhysicalTriggerStatus status;
    QVERIFY(!f.board->phyTrig->readStatus(&status));
    QVERIFY(!f.board->phyTrig->softClear());
    QVERIFY(f.sim->journal().isEmpty());
    // A missing White Rabbit block is no read error: the board's status read succeeds and the
    // optional stays empty.
    QVERIFY(f.board->readStatus());
    QVERIFY(!f.board->status.wrStatus.has_value());
}

void tst_PhysicalTriggerModule::rateRegister_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<quint32>("milliHz");
    QTest::newRow("1000 Hz") << 1000.0 << 1000000u;
    // 0.0015 Hz is 1.5 mHz, which must round to 2 and not be cut to 1.
    QTest::newRow("fraction") << 0.0015 << 2u;
    QTest::newRow("zero") << 0.0 << 0u;
    QTest::newRow("negative") << -5.0 << 0u;
    // NaN compares false with every limit, so it needs a defined result of its own before the
    // conversion to an integer.
    QTest::newRow("nan") << qQNaN() << 0u;
    // 1e12 Hz would be 1e15 mHz, so the result stops at the largest 32-bit value instead of
    // wrapping.
    QTest::newRow("too large") << 1e12 << 4294967295u;
}

void tst_PhysicalTriggerModule::rateRegister()
{
    QFETCH(double, hz);
    QFETCH(quint32, milliHz);
    QCOMPARE(PhysicalTriggerModule::rateToMilliHz(hz), milliHz);
}

// Waiting for the connection signal needs an event loop, which this main provides without a GUI.
QTEST_GUILESS_MAIN(tst_PhysicalTriggerModule)
#include "tst_PhysicalTriggerModule.moc"
