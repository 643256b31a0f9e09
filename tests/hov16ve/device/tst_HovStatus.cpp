// The counter unit's status record: copying and assigning its optional blocks, and the readings
// the framework's accessors give of them.

#include "HovBoardFixture.h"
#include "HovStatus.h"

#include <QtTest>

namespace {

// Builds a status record whose four optional blocks are all filled, and the slots hold copies,
// assignments and a QVariant round trip against it. Calling it twice gives two equal but
// independent records, so one can be changed while the other shows what it held before. The
// accessor tests start instead from a simulated unit or a bare gate record.
HovStatus full()
{
    HovStatus st;
    st.index = DeviceIndex(0xD8, 7);
    st.connected = true;
    st.ddr3StreamFifoStatus = Ddr3StreamFifoStatus{1, 2, 3, 4};
    st.inputStatus = HovInputStatus{5, 6, 0x8000, {{1}, {0}}};
    HovGateStatus gate;
    gate.gateCnt = 3;
    st.cycleStatus = HovCycleStatus{0b10, {gate, gate}};
    st.histStatus = HovHistStatus{{{0, 10}, {0, 20}}};
    return st;
}

} // namespace

class TestHovStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerHovTestTypes(); }

    void defaultStaysEmpty()
    {
        const HovStatus a;
        const HovStatus copy(a);
        HovStatus assigned = full();
        // The target starts full, so assigning an empty record has to clear its blocks; an empty
        // target would pass even if nothing were assigned.
        assigned = a;
        for (const HovStatus *st : {&copy, static_cast<const HovStatus *>(&assigned)}) {
            QVERIFY(!st->ddr3StreamFifoStatus);
            QVERIFY(!st->inputStatus);
            QVERIFY(!st->cycleStatus);
            QVERIFY(!st->histStatus);
            QCOMPARE(*st, HovStatus());
        }
    }

    void copyCarriesEveryBlock()
    {
        const HovStatus a = full();
        const HovStatus b(a);
        QCOMPARE(b, a);
        QCOMPARE(b.histStatus->channels[1].slicesWritten, quint32(20));
        // Read through the base class, because a copy that forgot the base part would still carry
        // the blocks but lose the index.
        QCOMPARE(static_cast<const ModularDeviceStatus &>(b).index, DeviceIndex(0xD8, 7));
    }

    void assignmentFollowsTheSource()
    {
        HovStatus target = full();
        HovStatus source = full();
        source.histStatus.reset();
        target = source;
        QVERIFY(!target.histStatus);
        QVERIFY(target.cycleStatus);

        HovStatus empty;
        // The reverse case: the target has no blocks, so the assignment has to create them.
        empty = full();
        QVERIFY(empty.histStatus);
        QCOMPARE(empty.histStatus->channels.size(), 2);
        QCOMPARE(empty, full());

        // Both hold one: members taken over, no sharing visible to the source.
        HovStatus a = full();
        HovStatus b = full();
        b.inputStatus->chStates = 1;
        // Going from two gates to one shows that the list in the target is replaced, not merged.
        b.cycleStatus->gates.resize(1);
        a = b;
        QCOMPARE(a.inputStatus->chStates, quint16(1));
        QCOMPARE(a.cycleStatus->gates.size(), 1);
        a.cycleStatus->gates[0].gateCnt = 99;
        QCOMPARE(b.cycleStatus->gates[0].gateCnt, quint32(3));
    }

    void channelStatesAndCountEnables()
    {
        // What the unit's input block holds reaches the status read from it, bit for bit.
        HovBoardFixture f(0x2C1, [](SimulatedHovBoard &sim) {
            sim.setInputStatus(0x12345, 0x6, 0x8001, {true, false, true});
        });
        QVERIFY(f.connect());
        QVERIFY(f.dev->readStatus());
        const HovStatus &st = f.dev->getStatus();
        QVERIFY(st.inputStatus);
        // 0x8001 has bits 0 and 15 set and the fourteen between them clear.
        for (int ch = 0; ch < 16; ++ch)
            QCOMPARE(bool(st.inputStatus->chStates & (1u << ch)), ch == 0 || ch == 15);
        QCOMPARE(st.inputStatus->ceInputStates().mid(0, 3), (QVector<bool>{true, false, true}));
        QVERIFY(HovInputStatus().ceInputStates().isEmpty());
    }

    void gateTimes()
    {
        HovGateStatus gate;
        QVERIFY(!gate.lastGateStart().valid);
        QVERIFY(!gate.lastGateEnd().valid);
        gate.lastStartNs = 1'600'000'000'500'000'000ull;
        gate.lastEndNs = 1'600'000'001'000'000'000ull;
        gate.timeFlags = HovGateStatus::TIME_START_VALID | HovGateStatus::TIME_END_VALID;
        // 1,600,000,000,500,000,000 ns over 1e9 gives 1600000000.5 s. QCOMPARE on doubles
        // tolerates about 0.0016 s at this size, so the half second is really tested.
        QCOMPARE(gate.lastGateStart().seconds, 1600000000.5);
        QVERIFY(gate.lastGateStart().valid);
        QCOMPARE(gate.lastGateEnd().seconds, 1600000001.0);
        QVERIFY(gate.lastGateEnd().valid);
    }

    void passesThroughQueuedConnections()
    {
        QVERIFY(qRegisterMetaType<HovStatus>("HovStatus") > 0);
        const QVariant v = QVariant::fromValue(full());
        QCOMPARE(v.value<HovStatus>(), full());
    }
};

QTEST_GUILESS_MAIN(TestHovStatus)
#include "tst_HovStatus.moc"
