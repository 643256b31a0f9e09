/*
 * Checks the configuration blocks behind the triggers and the run logic: how a channel's enable
 * bits and delay share one 16-bit flags word, what a fresh block holds, which edits equality has
 * to notice, and how bit 16 of the two trigger masks follows the calibration trigger. The
 * table-driven tests come in pairs: a _data method fills the rows and Qt Test runs the method of
 * the same base name once per row. Each test builds its own blocks, so the tests can run in any
 * order.
 */
#include <lib-common/TriggerBlocks.h>

#include <QtTest>

class TestTriggerBlocks : public QObject
{
    Q_OBJECT

private slots:
    void channelFlagBits_data();
    void channelFlagBits();
    void channelFlagsRead();
    void physicalTriggerDefaults();
    void physicalTriggerEquality_data();
    void physicalTriggerEquality();
    void unifyAuxTrigFollowsCalibrationEnable_data();
    void unifyAuxTrigFollowsCalibrationEnable();
    void runLogicDefaults();
};

// A row names the field it writes with this value, and channelFlagBits() turns it into the
// assignment.
enum class FlagField { BeforeEn, AfterEn, ReducEn, Delay };
// addColumn and QFETCH move a value by its meta-type, so the enum has to be declared to Qt.
Q_DECLARE_METATYPE(FlagField)

void TestTriggerBlocks::channelFlagBits_data()
{
    QTest::addColumn<quint16>("initial");
    QTest::addColumn<FlagField>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<quint16>("expected");
    QTest::newRow("beforeEn is bit 0") << quint16(0) << FlagField::BeforeEn << 1 << quint16(0x0001);
    QTest::newRow("afterEn is bit 1") << quint16(0) << FlagField::AfterEn << 1 << quint16(0x0002);
    QTest::newRow("reducEn is bit 2") << quint16(0) << FlagField::ReducEn << 1 << quint16(0x0004);
    QTest::newRow("delay 1 is bit 4") << quint16(0) << FlagField::Delay << 1 << quint16(0x0010);
    // 255 << 4 is 0x0FF0: the largest 8-bit delay fills its field and must not spill into bit 12.
    QTest::newRow("delay 255 fills bits 4-11") << quint16(0) << FlagField::Delay << 255 << quint16(0x0FF0);
    QTest::newRow("delay 255 keeps bits 0-3 and 12-15") << quint16(0xF00F) << FlagField::Delay << 255 << quint16(0xFFFF);
    // 0xFFFF without 0x0FF0 is 0xF00F. A setter that only ORs the new delay in would leave 0xFFFF
    // here.
    QTest::newRow("delay 0 keeps bits 0-3 and 12-15") << quint16(0xFFFF) << FlagField::Delay << 0 << quint16(0xF00F);
    QTest::newRow("clearing beforeEn keeps the rest") << quint16(0xFFFF) << FlagField::BeforeEn << 0 << quint16(0xFFFE);
    // 0x000C has bits 2 and 3 set. Clearing bit 2 must leave 0x0008, although no field of this
    // table covers bit 3.
    QTest::newRow("clearing reducEn keeps bit 3") << quint16(0x000C) << FlagField::ReducEn << 0 << quint16(0x0008);
}

void TestTriggerBlocks::channelFlagBits()
{
    QFETCH(quint16, initial);
    QFETCH(FlagField, field);
    QFETCH(int, value);
    QFETCH(quint16, expected);
    PhysicalTriggerChConfig ch;
    ch.flags = initial;
    // The value 7 is a marker: a field write that reached past the flags word would change it.
    ch.reducFactor = 7;
    switch (field) {
    case FlagField::BeforeEn: ch.beforeEn = value; break;
    case FlagField::AfterEn: ch.afterEn = value; break;
    case FlagField::ReducEn: ch.reducEn = value; break;
    case FlagField::Delay: ch.delay = value; break;
    }
    QCOMPARE(ch.flags, expected);
    QCOMPARE(ch.reducFactor, quint16(7));
}

void TestTriggerBlocks::channelFlagsRead()
{
    PhysicalTriggerChConfig ch;
    QCOMPARE(ch.flags, quint16(0));
    // The low nibble 5 is binary 0101, so bits 0 and 2 are set and bit 1 is clear; bits 4-11 hold
    // 0xAB.
    ch.flags = 0x0AB5;
    QCOMPARE(int(ch.beforeEn), 1);
    QCOMPARE(int(ch.afterEn), 0);
    QCOMPARE(int(ch.reducEn), 1);
    QCOMPARE(int(ch.delay), 0xAB);
    PhysicalTriggerChConfig other = ch;
    QVERIFY(other == ch);
    other.delay = 0xAC;
    QVERIFY(other != ch);
}

void TestTriggerBlocks::physicalTriggerDefaults()
{
    const PhysicalTriggerConfig p;
    QCOMPARE(p.channels.size(), 16);
    QCOMPARE(p.matchWin, quint16(2));
    QCOMPARE(p.l0Extend, quint16(50));
    QCOMPARE(p.latency, quint16(2));
    QCOMPARE(p.readPoints, quint16(4));
    QVERIFY(p.chWaveformEn);
    QVERIFY(!p.oscDelayed);
    QCOMPARE(p.calibTrigger, CalibrationTriggerConfig());
    QCOMPARE(p.rcTrig.runEn, quint8(1));
    QCOMPARE(p.spill.auxValue7, quint32(7000));
    // The defaults of KibCoreConfig must not drift from those of the trigger block checked above.
    const KibCoreConfig k;
    QVERIFY(k == p);
}

void TestTriggerBlocks::physicalTriggerEquality_data()
{
    QTest::addColumn<PhysicalTriggerConfig>("changed");
    PhysicalTriggerConfig p;
    // The OR changes something only while bit 16 is clear in the default mask; otherwise the row
    // would equal the default and fail.
    p.readMask |= 1u << 16;
    QTest::newRow("read mask bit 16") << p;
    // Back to the defaults before each edit, so that every row differs in one place and a failure
    // names the member that equality misses.
    p = PhysicalTriggerConfig();
    p.startMask |= 1u << 16;
    QTest::newRow("start mask bit 16") << p;
    p = PhysicalTriggerConfig();
    p.spill.auxValue7 += 1;
    QTest::newRow("spill auxValue7") << p;
    p = PhysicalTriggerConfig();
    p.rcTrig.auxReal3 = 10.5;
    QTest::newRow("rc trigger") << p;
    p = PhysicalTriggerConfig();
    p.calibTrigger.offset = 1;
    QTest::newRow("calibration trigger offset") << p;
    p = PhysicalTriggerConfig();
    p.channels[3].afterEn = 1;
    QTest::newRow("channel flag") << p;
    p = PhysicalTriggerConfig();
    p.channels.resize(15);
    QTest::newRow("15 channels") << p;
    p = PhysicalTriggerConfig();
    p.oscDelayed = true;
    QTest::newRow("oscDelayed") << p;
}

void TestTriggerBlocks::physicalTriggerEquality()
{
    QFETCH(PhysicalTriggerConfig, changed);
    QVERIFY(PhysicalTriggerConfig() == PhysicalTriggerConfig());
    QVERIFY(changed != PhysicalTriggerConfig());
    // The two operators are checked separately, so that they cannot disagree unnoticed.
    QVERIFY(!(changed == PhysicalTriggerConfig()));
}

void TestTriggerBlocks::unifyAuxTrigFollowsCalibrationEnable_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("enable sets bit 16") << true << quint32(0x0000000F) << quint32(0x0001000F);
    QTest::newRow("enable keeps a set bit") << true << quint32(0x00010001) << quint32(0x00010001);
    QTest::newRow("disable clears bit 16 only") << false << quint32(0xFFFFFFFF) << quint32(0xFFFEFFFF);
    QTest::newRow("disable with bit clear") << false << quint32(0x00000003) << quint32(0x00000003);
}

void TestTriggerBlocks::unifyAuxTrigFollowsCalibrationEnable()
{
    QFETCH(bool, enabled);
    QFETCH(quint32, mask);
    QFETCH(quint32, expected);
    PhysicalTriggerConfig p;
    p.calibTrigger.enabled = enabled;
    p.startMask = mask;
    p.readMask = mask ^ 0x2; // the channel bits of the two masks differ
    p.unifyAuxTrig();
    QCOMPARE(p.startMask, expected);
    // For the mask 0x0000000F the read mask starts as 0x0000000D and must end as 0x0001000D, so
    // copying one mask over the other would fail here.
    QCOMPARE(p.readMask, expected ^ 0x2);
}

void TestTriggerBlocks::runLogicDefaults()
{
    const RunLogicConfig r;
    QCOMPARE(r.timeLimitEn, quint8(0));
    QCOMPARE(r.timeLimit, quint32(1000));
    QCOMPARE(r.countLimitEn, quint8(0));
    QCOMPARE(r.countLimit, quint32(1));
    QCOMPARE(r.auxWord, quint16(1000));
    QCOMPARE(r.spill, SpillConfig());
    const WoxKibConfig w;
    QCOMPARE(w.eastLogic, 3);
    QCOMPARE(w.westLogic, 3);
    QCOMPARE(w.outLogic, 0);
}

QTEST_GUILESS_MAIN(TestTriggerBlocks)
#include "tst_TriggerBlocks.moc"
