/*
 * Checks the statistics worked out from lists of samples per channel, and the record that stores
 * them beside temperatures and offsets. Small hand-made samples pin the figures and their text
 * form. Equality is tested by changing one detail at a time, and the JSON round trip uses a record
 * whose leaves were all changed by recordwalk.
 */
#include "RecordWalk.h"

#include <lib-common/CalResult.h>
#include <lib-common/ValueJson.h>

#include <QtTest>

#include <limits>

class TestCalResult : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void statsFromSamples();
    void statsTexts();
    void inequality_data();
    void inequality();
    void nanMeanUnequalToCopy();
    void jsonRoundTrip();
};

void TestCalResult::defaults()
{
    const CalResult r;
    QCOMPARE(r.index, DeviceIndex(0, 0));
    QCOMPARE(r.nCh, quint32(0));
    QVERIFY(r.temps.isEmpty());
    QVERIFY(r.baseline.isEmpty());
    QVERIFY(r.baselineX4.isEmpty());
    QVERIFY(r.thrOffsets.isEmpty());
    const CalResult copy = r;
    QVERIFY(copy == r);
    QVERIFY(CalResult() == r);
    QVERIFY(MultichannelBaselineStats(QMap<int, QVector<int>>()).isEmpty());
    // The type must be known to Qt's meta-type system, which the CalResult columns in
    // inequality_data() rely on too.
    QVERIFY(qMetaTypeId<CalResult>() != 0);
}

void TestCalResult::statsFromSamples()
{
    // Channel 0 sums to 44 over 4 samples, so the mean is 11. Each sample lies 1 away from it, so
    // rms is sqrt(4 / 4) = 1: the spread around the mean, divided by n and not by n - 1.
    const QMap<int, QVector<int>> samples{{0, {10, 12, 10, 12}}, {5, {7}}, {2, {}}};
    const MultichannelBaselineStats stats(samples);
    QCOMPARE(stats.keys(), (QList<int>{0, 5})); // a channel without samples has no statistics
    const BaselineStats ch0 = stats.value(0);
    QCOMPARE(ch0.auxCount, 4);
    QCOMPARE(ch0.mean, 11.0);
    QCOMPARE(ch0.rms, 1.0);
    QCOMPARE(ch0.auxReal1, 10.0);
    QCOMPARE(ch0.auxReal2, 12.0);
    QCOMPARE(ch0.auxReal3, 0.0);
    const BaselineStats ch5 = stats.value(5);
    // A single sample has no spread, so rms is 0 and not the result of a division by zero.
    QCOMPARE(ch5.auxCount, 1);
    QCOMPARE(ch5.mean, 7.0);
    QCOMPARE(ch5.rms, 0.0);
    QCOMPARE(stats.rmsMap(), (QMap<int, double>{{0, 1.0}, {5, 0.0}}));
}

void TestCalResult::statsTexts()
{
    QCOMPARE(MultichannelBaselineStats().toString(), QString());
    // The mean of -3 and -4 is -3.5 and both lie 0.5 away from it. The smaller value comes second,
    // so min cannot simply be the first sample.
    const MultichannelBaselineStats stats(QMap<int, QVector<int>>{{0, {-3, -4}}, {1, {100}}});
    const QStringList lines = stats.toString().split('\n');
    // A line break after the last channel would make this 3.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("ch 0: mean -3.50 rms 0.50 (n=2, min -4, max -3)"));
    QCOMPARE(lines.at(1), QStringLiteral("ch 1: mean 100.00 rms 0.00 (n=1, min 100, max 100)"));
}

void TestCalResult::inequality_data()
{
    QTest::addColumn<CalResult>("a");
    QTest::addColumn<CalResult>("b");
    CalResult base;
    base.index = DeviceIndex(0xD3, 42);
    base.nCh = 16;
    base.temps = {{"fpga", 41.0}, {"adc", 33.5}};
    base.baseline = MultichannelBaselineStats(QMap<int, QVector<int>>{{0, {100, 102}}, {1, {90, 91, 92}}});
    base.baselineX4 = base.baseline;
    base.thrOffsets = {{0, 0.5}, {1, -0.25}};

    CalResult b = base;
    // Equality has no tolerance: a difference of 0.001 in the second channel is enough.
    b.baseline[1].rms += 0.001;
    QTest::newRow("one channel's rms") << base << b;
    b = base;
    b.baselineX4[0].auxCount += 1;
    QTest::newRow("gain x4 count") << base << b;
    b = base;
    b.temps["adc"] = 33.6;
    QTest::newRow("one temperature") << base << b;
    b = base;
    // The number of entries and the value 33.5 stay the same; only the name differs.
    b.temps.remove("adc");
    b.temps.insert("adc2", 33.5);
    QTest::newRow("temperature name") << base << b;
    b = base;
    b.index.serial = 43;
    QTest::newRow("serial") << base << b;
    b = base;
    b.index.deviceId = 0xD0;
    QTest::newRow("board kind") << base << b;
    b = base;
    // A lookup of a missing key would also give 0.0, so the presence of the entry itself must
    // count.
    b.thrOffsets[2] = 0.0;
    QTest::newRow("extra offset") << base << b;
    b = base;
    b.nCh = 15;
    QTest::newRow("channel count") << base << b;
}

void TestCalResult::inequality()
{
    QFETCH(CalResult, a);
    QFETCH(CalResult, b);
    // Shows that a equals its own copy, so the checks below cannot pass merely because equality
    // never holds.
    QVERIFY(a == CalResult(a));
    QVERIFY(a != b);
    QVERIFY(!(b == a));
}

// The copy shares its map data with the original, yet the NaN mean must still make the two
// unequal.
void TestCalResult::nanMeanUnequalToCopy()
{
    CalResult r;
    BaselineStats s;
    s.mean = std::numeric_limits<double>::quiet_NaN();
    r.baseline.insert(3, s);
    const CalResult copy = r; // shares the map's data
    QVERIFY(!(copy == r));
}

void TestCalResult::jsonRoundTrip()
{
    // Every leaf differs from its default, so a member lost on the way through JSON would come
    // back as the default and break the final comparison. Empty maps gain one entry; an int key
    // starts at 0 + 1000.
    const CalResult p = recordwalk::perturbed<CalResult>();
    QVERIFY(p != CalResult());
    QVERIFY(!p.baseline.isEmpty());
    CalResult back;
    QString error;
    QVERIFY2(qem::json::fromJson(qem::json::toJson(p), back, &error), qPrintable(error));
    QVERIFY(back == p);
}

QTEST_GUILESS_MAIN(TestCalResult)
#include "tst_CalResult.moc"
