// TAI times from time codes and back, the spill status, and the counter tables with their totals
// and names.

#include <lib-common/DevCounters.h>
#include <lib-common/PhysicalTriggerStatus.h>
#include <lib-common/TaiTime.h>

#include <QtTest>

class tst_PhysicalTriggerStatus : public QObject
{
    Q_OBJECT
private slots:
    void taiTimeFromCode_data();
    void taiTimeFromCode();
    void spillStatus();
    void totalCount();
    void counterNames_data();
    void counterNames();
};

// A code holds seconds above bit 28 and 8 ns cycles below, so one cycle is 8 ns. The largest code
// has 268435455 cycles, or 2147483640 ns, which is more than two seconds. It is not carried into
// the seconds, and that is what lets the conversion back give the same code.
void tst_PhysicalTriggerStatus::taiTimeFromCode_data()
{
    QTest::addColumn<quint64>("code");
    QTest::addColumn<quint64>("sec");
    QTest::addColumn<quint32>("ns");
    QTest::newRow("zero") << quint64(0) << quint64(0) << 0u;
    QTest::newRow("one cycle") << quint64(1) << quint64(0) << 8u;
    QTest::newRow("whole second") << (quint64(1700000000) << 28) << quint64(1700000000) << 0u;
    QTest::newRow("last cycle of a second") << ((quint64(5) << 28) | 124999999u) << quint64(5) << 999999992u;
    QTest::newRow("largest code") << quint64(0xFFFFFFFFFFFFFFFFULL) << quint64(0xFFFFFFFFFULL) << 2147483640u;
}

void tst_PhysicalTriggerStatus::taiTimeFromCode()
{
    QFETCH(quint64, code);
    QFETCH(quint64, sec);
    QFETCH(quint32, ns);
    const TaiTime time = TaiTime::fromTimeCode(code);
    QCOMPARE(time.sec, sec);
    QCOMPARE(time.ns, ns);
    QCOMPARE(time.toTimeCode(), code);
    // Among these rows only code 0 is null; a time of 8 ns with zero seconds is already a valid
    // one.
    QCOMPARE(time.isNull(), code == 0);
}

void tst_PhysicalTriggerStatus::spillStatus()
{
    SpillStatus spill;
    QCOMPARE(spill.phase(), quint8(0));
    QVERIFY(spill.lastSpillTai().isNull());
    spill.flags = 0xE4; // phase 4 with upper flag bits set
    // 0xE4 is binary 11100100. The upper bits must be masked off before the comparison, leaving 4.
    QCOMPARE(spill.phase(), quint8(SpillStatus::InSpill));
    // Twelve seconds and two cycles, so the expected time has 2 * 8 = 16 ns.
    spill.lastSpillTaiCode = (quint64(12) << 28) | 2;
    QCOMPARE(spill.lastSpillTai(), (TaiTime{12, 16}));
    QCOMPARE(SpillStatus::phaseName(4), QStringLiteral("In spill"));
    QCOMPARE(SpillStatus::phaseName(17), QStringLiteral("Phase 17"));
    PhysicalTriggerStatus a;
    PhysicalTriggerStatus b;
    QVERIFY(a == b);
    // The subscripts create the missing levels on the way, so b gains a table that a does not
    // have.
    b.counters[DevCountersTypes::Input][0][3] = 1;
    QVERIFY(a != b);
}

// The total runs over the outer keys and adds up the entries with the given inner key. Counter 1
// exists in both tables and its sum needs more than 32 bits; counters 0 and 2 exist in one table
// each. A counter found nowhere, or an empty table, gives 0.
void tst_PhysicalTriggerStatus::totalCount()
{
    BaseDevCounters table;
    table[0] = {{0, 5}, {1, 7}};
    table[1] = {{1, 0xFFFFFFFFFFull}, {2, 3}};
    QCOMPARE(KibInputCounters::totalCnt(table, 0), 5ull);
    QCOMPARE(KibInputCounters::totalCnt(table, 1), 7ull + 0xFFFFFFFFFFull);
    QCOMPARE(KibInputCounters::totalCnt(table, 2), 3ull);
    QCOMPARE(KibInputCounters::totalCnt(table, 9), 0ull);
    QCOMPARE(KibInputCounters::totalCnt(BaseDevCounters(), 0), 0ull);
}

// A counter without a name of its own, or one of an unknown type, falls back to its number. Qt
// Test stores a streamed C string as a QString, which is why plain literals fit the name column.
void tst_PhysicalTriggerStatus::counterNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("name");
    QTest::newRow("input 0") << 1 << 0 << "In spill";
    QTest::newRow("input 1") << 1 << 1 << "Out of spill";
    QTest::newRow("input 3") << 1 << 3 << "Counter 3";
    QTest::newRow("errors 0") << 2 << 0 << "Before errors";
    QTest::newRow("errors 1") << 2 << 1 << "After errors";
    QTest::newRow("after reduction 1") << 3 << 1 << "Out of spill";
    QTest::newRow("unknown type") << 7 << 0 << "Counter 0";
}

void tst_PhysicalTriggerStatus::counterNames()
{
    QFETCH(int, type);
    QFETCH(int, counter);
    QFETCH(QString, name);
    QCOMPARE(getDevCountersType(DevCountersTypes(type), counter), name);
}

QTEST_GUILESS_MAIN(tst_PhysicalTriggerStatus)
#include "tst_PhysicalTriggerStatus.moc"
