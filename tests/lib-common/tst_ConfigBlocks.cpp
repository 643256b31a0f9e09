/*
 * Checks the default values, the equality operators and the small helpers of the configuration
 * blocks for single parts of a board. Most cases take a default-constructed block, change one
 * thing and compare it with another block, so a field that operator== leaves out shows up as two
 * blocks that wrongly compare equal. A slot ending in _data fills a table, and QtTest then runs
 * the slot of the same name once per row, with QFETCH reading the columns. The slots share no
 * state, so their order does not matter.
 */
#include <lib-common/ConfigBlocks.h>

#include <QtTest>

class TestConfigBlocks : public QObject
{
    Q_OBJECT

private slots:
    void dacChipDefaults();
    void waveBlcChannelEntryCounts();
    void trigCtrlStatMasks_data();
    void trigCtrlStatMasks();
    void hitCoreEveryBit();
    void hovCoreEquality();
    void hovDefaults();
    void hovHistDisplayName_data();
    void hovHistDisplayName();
    void ovikGain();
    void ovikChannels_data();
    void ovikChannels();
    void clockControlTypesAsSet();
};

void TestConfigBlocks::dacChipDefaults()
{
    const Ad5328Config::ChipConfig chip;
    QCOMPARE(chip.enabled, quint8(1));
    QCOMPARE(chip.auxFlag, quint8(0));
    QVERIFY(chip.codes.isEmpty());
    Ad5328Config dac;
    dac.chips[3].codes[1] = 2000; // created by a lookup with insertion
    // The lookup default-constructs chip 3 before the code is stored, so its enabled byte has to
    // be 1 and not 0.
    QCOMPARE(dac.chips.value(3).enabled, quint8(1));
    Ad5328Config::ChipConfig expected;
    expected.codes[1] = 2000;
    QCOMPARE(dac.chips.value(3), expected);
    QVERIFY(Ad5328Config() != dac);
}

void TestConfigBlocks::waveBlcChannelEntryCounts()
{
    WaveBlcConfig a;
    QCOMPARE(a.common.auxWord1, quint16(16));
    QCOMPARE(a.common.auxWord3, quint16(100));
    WaveBlcConfig b;
    b.channels.insert(4, b.common); // an entry equal to the common values is still an entry
    QVERIFY(a != b);
    a.channels.insert(4, a.common);
    QVERIFY(a == b);
    b.channels[4].baselineOffset = 3;
    QVERIFY(a != b);
}

void TestConfigBlocks::trigCtrlStatMasks_data()
{
    QTest::addColumn<int>("bit");
    // Bits 15 and 16 lie on either side of a 16-bit boundary and 63 is the top bit, so a
    // comparison that narrows the masks to 16 or 32 bits fails in at least one row.
    for (int bit : {0, 15, 16, 63})
        QTest::newRow(qPrintable(QString("bit %1").arg(bit))) << bit;
}

void TestConfigBlocks::trigCtrlStatMasks()
{
    QFETCH(int, bit);
    const TrigCtrlStatConfig d;
    QCOMPARE(d.chTrigEnMask, ~quint64(0));
    QCOMPARE(d.auxMask, ~quint64(0));
    QCOMPARE(d.auxWord1, quint16(1));
    QCOMPARE(d.auxWord2, quint16(1));
    QVERIFY(TrigCtrlStatConfig() == d);
    TrigCtrlStatConfig c;
    // For bit 16 the mask becomes 0xFFFFFFFFFFFEFFFF. The cast is needed because shifting a plain
    // int by 63 is undefined.
    c.chTrigEnMask &= ~(quint64(1) << bit);
    QVERIFY(c != d);
    // Back to the defaults, so that the second mask alone makes the difference.
    c = TrigCtrlStatConfig();
    c.auxMask &= ~(quint64(1) << bit);
    QVERIFY(c != d);
}

void TestConfigBlocks::hitCoreEveryBit()
{
    for (int bit = 0; bit < 64; ++bit) {
        HitCoreConfig h;
        h.auxLong = quint64(1) << bit;
        QVERIFY2(h != HitCoreConfig(), qPrintable(QString::number(bit)));
    }
    QVERIFY(HitCoreConfig() == HitCoreConfig());
}

void TestConfigBlocks::hovCoreEquality()
{
    QVERIFY(HovCoreConfig() == HovCoreConfig());
    HovCoreConfig withLog;
    withLog.hist.logConfigs.insert(0, HovHistLogConfig());
    QVERIFY(withLog != HovCoreConfig());

    HovCoreConfig a;
    HovCoreConfig b;
    // Both maps get the same four pairs, such as 3 to -3, in different orders, so equality must
    // rest on the contents.
    for (int ch : {3, 0, 15, 7})
        a.thresholds.insert(ch, -ch);
    for (int ch : {15, 7, 3, 0})
        b.thresholds.insert(ch, -ch);
    QVERIFY(a == b);
    // An explicit false is still an entry, although a defaulting lookup of channel 3 reads false
    // on both sides.
    b.thresholdNegative.insert(3, false);
    QVERIFY(a != b);
}

void TestConfigBlocks::hovDefaults()
{
    const HovStreamConfig s;
    QCOMPARE(s.enabled, quint8(0));
    QCOMPARE(s.pktTimeout, quint16(100));
    QCOMPARE(s.slice, quint32(10));
    QVERIFY(HovStreamConfig::HIST_CE_DEF);
    const HovHistPlotConfig plot;
    QVERIFY(plot.name.isEmpty());
    QCOMPARE(plot.enabled, quint8(1));
    QCOMPARE(plot.sliceTime, quint32(1000));
    const HovInputChConfig in;
    QCOMPARE(in.inverted, quint8(0));
    QCOMPARE(in.ch, quint16(0));
    QCOMPARE(in.ceLut, quint16(0xFFFF));
    QCOMPARE(in.gateLut, quint16(0xFFFF));
    QCOMPARE(HovHistLogConfig().type, quint8(0));
}

void TestConfigBlocks::hovHistDisplayName_data()
{
    QTest::addColumn<QString>("name"); // null: no entry
    QTest::addColumn<QString>("expected");
    // QString() is null, while "" arrives as an empty string that is not null. The test uses this
    // to tell an absent entry from an entry without a name; both fall back to the number.
    QTest::newRow("no entry") << QString() << "Hist 3";
    QTest::newRow("empty name") << "" << "Hist 3";
    QTest::newRow("named") << "Beam counter" << "Beam counter";
}

void TestConfigBlocks::hovHistDisplayName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    HovHistConfig cfg;
    // A named neighbour exposes a lookup under the wrong number, which would give "other".
    cfg.plotConfigs[1].name = "other";
    if (!name.isNull())
        cfg.plotConfigs[3].name = name;
    QCOMPARE(getHovHistDisplayName(cfg, 3), expected);
}

void TestConfigBlocks::ovikGain()
{
    OvikCoreConfig c;
    QVERIFY(!c.isGain4());
    QVERIFY(OvikCoreConfig::DEF_TRIG_EN);
    c.setGain(OvikCoreConfig::Gain4);
    QVERIFY(c.isGain4());
    QVERIFY(c != OvikCoreConfig());
    OvikCoreConfig expected;
    expected.auxFlag1 = 1;
    QCOMPARE(c, expected); // the gain byte and nothing else
    c.setGain(OvikCoreConfig::Gain1);
    QVERIFY(!c.isGain4());
    QCOMPARE(c, OvikCoreConfig());
    // The gain is kept as a byte in auxFlag1, so renumbering the enumerators would change what a
    // stored byte means.
    QCOMPARE(int(OvikCoreConfig::Gain1), 0);
    QCOMPARE(int(OvikCoreConfig::Gain4), 1);
}

void TestConfigBlocks::ovikChannels_data()
{
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("channels");
    QTest::newRow("0xD0") << 0xD0 << 16;
    QTest::newRow("0xD3") << 0xD3 << 16;
    QTest::newRow("0xD6") << 0xD6 << 16;
    QTest::newRow("0xE2") << 0xE2 << 16;
    QTest::newRow("counter unit 0xD8") << 0xD8 << 0;
    QTest::newRow("none") << 0 << 0;
}

void TestConfigBlocks::ovikChannels()
{
    QFETCH(int, deviceId);
    QFETCH(int, channels);
    QCOMPARE(OvikCoreConfig::getNumberOfChannels(DeviceId(deviceId)), channels);
    OvikCoreConfig c;
    c.setNCh(64);
    QCOMPARE(c.nCh, quint32(64));
    // A negative count is clamped to 0; converted straight to quint32, -3 would become 4294967293.
    c.setNCh(-3);
    QCOMPARE(c.nCh, quint32(0));
}

void TestConfigBlocks::clockControlTypesAsSet()
{
    ClockControlConfig a;
    QCOMPARE(a.auxFlag, quint8(1));
    QCOMPARE(a.auxValue, quint32(32768));
    ClockControlConfig b;
    a.types << ClockControlType::External << ClockControlType::WhiteRabbit;
    b.types << ClockControlType::WhiteRabbit << ClockControlType::External;
    QVERIFY(a == b);
    // Swapping one type for another keeps the size at two, so comparing sizes alone would not
    // notice.
    b.types.remove(ClockControlType::External);
    b.types.insert(ClockControlType::Internal);
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(TestConfigBlocks)
#include "tst_ConfigBlocks.moc"
