// The simulated trigger/readout controller: its spill cycle (phases in order, the count at the end
// of a spill, the last-spill time, the saved White Rabbit time codes), counters that grow with the
// trigger rate only in soft run, the status latch of the strobe, and the soft reset.

#include <qem-daq/device/modules/PhysicalTriggerModule.h>
#include <qem-daq/device/modules/WrStatusModule.h>
#include <qem-daq/sim/SimulatedYitKibBoard.h>

#include <QtTest>

namespace {

using Sim = SimulatedYitKibBoard;
using PT = PhysicalTriggerModule;

const DeviceIndex boardIndex(0xE3, 5);
// Whole seconds, which at() relies on.
const TaiTime start{1800000000, 0};

// Replaces the whole control register, so a bit left out of value is cleared: a strobe during a
// run has to carry the soft run bit along.
void writeControl(Sim &board, quint16 value)
{
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, Sim::REG_CONTROL, value)};
    QVERIFY(board.execute(ops));
}

// configWrites numbers the registers from the start of the block, so the block's base is added to
// each before the batch goes to the board.
void writeConfig(Sim &board, const PhysicalTriggerConfig &config)
{
    tarnu::RegOpVector ops = PT::configWrites(config, board.phyNch());
    for (tarnu::RegOp &op : ops)
        op.addr = quint16(op.addr + board.physicalTriggerBase());
    QVERIFY(board.execute(ops));
}

// Saved time code i lies in four 16-bit registers, low word first: code 1 is at offsets 4 to 7. As
// the tests below show, 0 is the latest event, 1 the cycle start, 2 the spill start and 3 the
// spill end.
quint64 savedCode(const Sim &board, int i)
{
    quint64 code = 0;
    for (int w = 0; w < 4; ++w)
        code |= quint64(board.reg(quint16(board.wrStatusBase() + WrStatusModule::REG_SAVED + 4 * i + w))) << (16 * w);
    return code;
}

// Time code of the moment ms milliseconds after start: 5500 gives 5 s and 500000000 ns. The
// nanoseconds are set, not added, which is right because start has none.
quint64 at(qint64 ms)
{
    TaiTime time = start;
    time.sec += quint64(ms / 1000);
    time.ns = quint32(ms % 1000) * 1000000u;
    return time.toTimeCode();
}

// Phases entered while the clock runs on in 10 ms steps, with the time of entry.
QList<QPair<int, qint64>> phaseTrace(Sim &board, qint64 ms)
{
    QList<QPair<int, qint64>> trace;
    // The phase at the beginning is just the reference and is not listed; the trace holds changes
    // alone.
    quint8 phase = board.liveSpillStatus().phase();
    // A change is dated with the end of the 10 ms step it fell in, so expected times have to be
    // multiples of 10, and a phase shorter than a step could be missed.
    for (qint64 t = 10; t <= ms; t += 10) {
        board.advance(10);
        if (board.liveSpillStatus().phase() != phase) {
            phase = board.liveSpillStatus().phase();
            trace.append({phase, t});
        }
    }
    return trace;
}

} // namespace

class tst_SimulatedYitKibBoard : public QObject
{
    Q_OBJECT
private slots:
    void blocksAndBuildInformation();
    void spillCycle_data();
    void spillCycle();
    void spillCountTimeCodes();
    void shortSpillIsNotCounted();
    void countersGrowInSoftRunOnly();
    void strobeLatchesStatus();
    void softResetRestoresFactorySettings();
};

void tst_SimulatedYitKibBoard::blocksAndBuildInformation()
{
    Sim board(boardIndex);
    const QVector<SdbDevice> blocks = board.sdb().devices;
    QStringList names;
    for (const SdbDevice &block : blocks)
        names << block.product.name;
    QCOMPARE(names, QStringList({"TrigCtrlStat", "PhysicalTrigger", "WrStatus"}));
    const quint16 base = board.physicalTriggerBase();
    QCOMPARE(board.reg(base + PT::REG_ID), PT::BLOCK_ID);
    // The channel count, 16, is in the low byte and a 2 in the high byte: 0x0210.
    QCOMPARE(board.reg(base + PT::REG_BUILD_NCH), quint16(16 | (2 << 8)));
    QCOMPARE(board.reg(base + PT::REG_CNT_PER_TYPE), quint16(Sim::CountersPerType));
    // Factory settings: the defaults of the record.
    PhysicalTriggerConfig defaults;
    QCOMPARE(board.writtenConfig(), defaults);
    QVERIFY(!board.isLive());
}

void tst_SimulatedYitKibBoard::spillCycle_data()
{
    QTest::addColumn<quint32>("startDelay");
    QTest::addColumn<quint32>("endDelay");
    QTest::addColumn<QList<int>>("phases");
    QTest::addColumn<QList<qint64>>("times");
    // Cycle 7000 ms: pre-spill 1000 ms, spill 1000 ms.
    QTest::newRow("defaults") << 0u << 0u << QList<int>{2, 4, 1, 2, 4, 1}
                              << QList<qint64>{5000, 6000, 7000, 12000, 13000, 14000};
    // Phases 3 and 5 appear just when their delays are set. The delays shorten the time between
    // spills, not the cycle: 7000 - 1000 - 100 - 1000 - 200 = 4700 ms, and the spill still lasts
    // from 5800 to 6800.
    QTest::newRow("start and end delays") << 100u << 200u << QList<int>{2, 3, 4, 5, 1}
                                          << QList<qint64>{4700, 5700, 5800, 6800, 7000};
}

void tst_SimulatedYitKibBoard::spillCycle()
{
    QFETCH(quint32, startDelay);
    QFETCH(quint32, endDelay);
    QFETCH(QList<int>, phases);
    QFETCH(QList<qint64>, times);
    Sim board(boardIndex);
    PhysicalTriggerConfig config;
    config.spill.auxValue1 = startDelay;
    config.spill.auxValue2 = endDelay;
    writeConfig(board, config);
    // Runs up to the last expected change and no further, so a late change is missing from the
    // trace and an extra one makes it too long.
    const auto trace = phaseTrace(board, times.last());
    QList<int> seenPhases;
    QList<qint64> seenTimes;
    for (const auto &entry : trace) {
        seenPhases << entry.first;
        seenTimes << entry.second;
    }
    QCOMPARE(seenPhases, phases);
    QCOMPARE(seenTimes, times);
}

// Stops the clock at 5500, 6500 and 7500 ms: in the pre-spill, halfway through the spill and after
// its end. Each time code must appear with its own event and not before, so the codes still to
// come are checked to be 0.
void tst_SimulatedYitKibBoard::spillCountTimeCodes()
{
    Sim board(boardIndex);
    board.setTaiTime(start);
    board.advance(5500);
    QCOMPARE(savedCode(board, 1), at(5000)); // cycle start (pre-spill)
    QCOMPARE(savedCode(board, 2), quint64(0));
    board.advance(1000);
    QCOMPARE(board.liveSpillStatus().phase(), quint8(SpillStatus::InSpill));
    // 6500 ms is 500 ms into the spill. The spill is not counted yet: the count goes up at its
    // end.
    QCOMPARE(board.liveSpillStatus().curSpillTimeMs, 500u);
    QCOMPARE(board.liveSpillStatus().count, 0u);
    QCOMPARE(savedCode(board, 2), at(6000));
    QCOMPARE(savedCode(board, 3), quint64(0));
    board.advance(1000);
    const SpillStatus spill = board.liveSpillStatus();
    QCOMPARE(spill.count, 1u);
    QCOMPARE(spill.curSpillTimeMs, 1000u); // the length of the last spill
    QCOMPARE(spill.lastSpillTai(), TaiTime::fromTimeCode(at(6000)));
    QCOMPARE(savedCode(board, 3), at(7000));
    QCOMPARE(savedCode(board, 0), at(7000)); // the latest event of the cycle
    // The current time of the White Rabbit block follows the clock.
    const quint16 wr = board.wrStatusBase();
    // The register holds the low 16 bits of the seconds; the half second of 7500 ms is dropped by
    // the integer division.
    QCOMPARE(board.reg(wr + WrStatusModule::REG_TAI_SECONDS), quint16(start.sec + 7500 / 1000));
    QCOMPARE(board.reg(wr + WrStatusModule::REG_STATUS), quint16(WrStatusModule::STATUS_LINK_UP | WrStatusModule::STATUS_LOCKED));
}

void tst_SimulatedYitKibBoard::shortSpillIsNotCounted()
{
    Sim board(boardIndex);
    PhysicalTriggerConfig config;
    config.spill.auxValue3 = 1000; // spill length
    config.spill.auxValue4 = 2000; // the shortest spill that counts
    writeConfig(board, config);
    // Two whole cycles, so two spills of 1000 ms pass, both below the limit of 2000 ms.
    board.advance(2 * 7000);
    QCOMPARE(board.liveSpillStatus().count, 0u);
    // A spill exactly as long as the limit counts, so the bound is inclusive. The next cycle then
    // adds one.
    config.spill.auxValue4 = 1000;
    writeConfig(board, config);
    board.advance(7000);
    QCOMPARE(board.liveSpillStatus().count, 1u);
}

// The counts follow from rate, time and channel. In spill, 1600 Hz for 1000 ms gives channel 15
// its 1600 and channel 0 a sixteenth, 100. Out of spill, 16 Hz for 6000 ms gives 96.
void tst_SimulatedYitKibBoard::countersGrowInSoftRunOnly()
{
    Sim board(boardIndex);
    PhysicalTriggerConfig config;
    config.rcTrig.auxReal1 = 1600; // in spill, Hz
    config.rcTrig.auxReal3 = 16;   // out of spill, Hz
    config.channels[2].reducEn = 1;
    config.channels[2].reducFactor = 4;
    config.channels[15].beforeEn = 1;
    config.channels[15].afterEn = 1;
    writeConfig(board, config);

    board.advance(7000); // one cycle without soft run
    QCOMPARE(board.liveCounters().value(DevCountersTypes::Input).value(0).value(15), 0ull);

    writeControl(board, Sim::CONTROL_SOFT_RUN);
    QVERIFY(board.softRun());
    board.advance(7000); // 6000 ms out of spill, 1000 ms in spill
    const BaseDevCountersMap counters = board.liveCounters();
    const BaseDevCounters input = counters.value(DevCountersTypes::Input);
    // Channel ch sees (ch + 1) / 16 of the rate.
    QCOMPARE(input.value(KibInputCounters::InSpill).value(15), 1600ull);
    QCOMPARE(input.value(KibInputCounters::InSpill).value(0), 100ull);
    QCOMPARE(input.value(KibInputCounters::OutOfSpill).value(15), 96ull);
    QCOMPARE(input.value(KibInputCounters::InSpill).value(2), 300ull);
    // Channel 2 sees 3/16 of 1600, which is 300, and a reduction by 4 leaves 75. Channel 3 has no
    // reduction enabled, so its 400 pass unchanged.
    QCOMPARE(counters.value(DevCountersTypes::InputAfterReduction).value(KibInputCounters::InSpill).value(2), 75ull);
    QCOMPARE(counters.value(DevCountersTypes::InputAfterReduction).value(KibInputCounters::InSpill).value(3), 400ull);
    const BaseDevCounters errors = counters.value(DevCountersTypes::BeforeAfterErrors);
    // 1600 + 96 = 1696 hits. One error per 1000 gives 1 and two per 1000 give 3, fractions
    // dropped. Channel 14 has neither check enabled and stays at 0.
    QCOMPARE(errors.value(KibErrorCounters::BeforeErrors).value(15), 1ull); // 1696 hits, 1 per 1000
    QCOMPARE(errors.value(KibErrorCounters::AfterErrors).value(15), 3ull);  // 2 per 1000
    QCOMPARE(errors.value(KibErrorCounters::BeforeErrors).value(14), 0ull);

    // Clearing restarts them.
    tarnu::RegOpVector clear{tarnu::RegOp(tarnu::OpMode::Write, quint16(board.physicalTriggerBase() + PT::REG_CLEAR), 1)};
    QVERIFY(board.execute(clear));
    QCOMPARE(board.liveCounters().value(DevCountersTypes::Input).value(0).value(15), 0ull);
}

// The registers and the counter memory show the state at the last strobe, not the live one, so a
// reader gets values that belong together while the board counts on.
void tst_SimulatedYitKibBoard::strobeLatchesStatus()
{
    Sim board(boardIndex);
    const quint16 base = board.physicalTriggerBase();
    writeControl(board, Sim::CONTROL_SOFT_RUN);
    // One spill has ended by 7500 ms, so the live count is 1 while the register still reads 0.
    board.advance(7500);
    QCOMPARE(board.reg(base + PT::REG_SPILL_COUNT), quint16(0)); // not latched yet
    writeControl(board, Sim::CONTROL_SOFT_RUN | Sim::CONTROL_STROBE);
    QCOMPARE(board.reg(base + PT::REG_SPILL_COUNT), quint16(1));
    QCOMPARE(board.reg(base + PT::REG_SPILL_FLAGS), quint16(SpillStatus::BetweenSpills));
    // Counters lie two 32-bit words apart, so channel 15 starts at offset 30; its low word is read
    // here.
    const quint64 latched = board.mem(Sim::CountersMemBase + 2 * 15); // input, in spill, channel 15
    QVERIFY(latched > 0);
    // Another whole cycle in soft run raises the live counter, but the memory keeps the latched
    // value until the next strobe.
    board.advance(7000);
    QCOMPARE(board.mem(Sim::CountersMemBase + 2 * 15), quint32(latched));
    // Only a rising strobe latches.
    writeControl(board, Sim::CONTROL_SOFT_RUN | Sim::CONTROL_STROBE);
    QCOMPARE(board.reg(base + PT::REG_SPILL_COUNT), quint16(1));
    // The strobe has to go low before it can rise again. The second spill ended within the 14500
    // ms run so far, so the new latch shows 2.
    writeControl(board, Sim::CONTROL_SOFT_RUN);
    writeControl(board, Sim::CONTROL_SOFT_RUN | Sim::CONTROL_STROBE);
    QCOMPARE(board.reg(base + PT::REG_SPILL_COUNT), quint16(2));
}

void tst_SimulatedYitKibBoard::softResetRestoresFactorySettings()
{
    Sim board(boardIndex);
    // Values that differ from the defaults, in a common field and in a channel's, so that the
    // reset has something to undo.
    PhysicalTriggerConfig config;
    config.matchWin = 9;
    config.channels[1].reducFactor = 3;
    writeConfig(board, config);
    writeControl(board, Sim::CONTROL_SOFT_RUN);
    board.advance(7000);
    QVERIFY(board.liveCounters().value(DevCountersTypes::Input).value(0).value(15) > 0);
    // This write also drops the soft run bit, and the next one releases the reset. The pair counts
    // as one reset.
    writeControl(board, Sim::CONTROL_RESET);
    writeControl(board, 0);
    QCOMPARE(board.resetCount(), 1);
    QVERIFY(!board.softRun());
    QCOMPARE(board.writtenConfig(), PhysicalTriggerConfig());
    QCOMPARE(board.liveCounters().value(DevCountersTypes::Input).value(0).value(15), 0ull);
}

QTEST_GUILESS_MAIN(tst_SimulatedYitKibBoard)
#include "tst_SimulatedYitKibBoard.moc"
