/*
 * Checks how a digitizer's settings are turned into the configuration blocks of its modules. The
 * tests start from settings(), which returns a new object on each call, and often put leftovers
 * into a block before the derivation, so that a field which is not rewritten becomes visible.
 * Expected defaults are read from a newly constructed block rather than written as numbers, so
 * they follow the type if its defaults change.
 */
#include <lib-common/ConfigBlocks.h>

#include <QtTest>

// The module blocks a time-and-charge digitizer derives from its settings: each derivation
// overwrites its whole block, so nothing stale from an earlier configuration survives.
class tst_OvikCoreConfigDerivation : public QObject
{
    Q_OBJECT

private slots:
    void tdcCore();
    void waveRecKeepsItsWindows();
    void waveTrig();
    void hitCore_data();
    void hitCore();
    void boardGpioFollowsGain();
    void unknownKindHasNoChannels();
};

namespace {

// The channel maps are sparse on purpose: just channels 1 and 14 are switched off and just 0 and
// 15 have a threshold. The tests rely on unlisted channels counting as enabled with threshold 0.
OvikCoreConfig settings()
{
    OvikCoreConfig c;
    c.latency = 120;
    c.matchWin = 40;
    c.hptdcHeaderEn = 1;
    c.hptdcTrailerEn = 0;
    c.leadingEdgeEn = 1;
    c.trailingEdgeEn = 1;
    c.trigEn = {{1, false}, {14, false}};
    c.thresholds = {{0, -30}, {15, 45}};
    return c;
}

} // namespace

void tst_OvikCoreConfigDerivation::tdcCore()
{
    TdcCoreConfig block;
    block.auxByte3 = 99;
    // Channel 40 lies beyond the 16 channels derived for kind 0xD6. The size check below therefore
    // fails if old entries are merged with the new ones instead of being dropped.
    block.auxChFlags.insert(40, true);
    settings().makeTdcCoreConfig(&block, 0xD6);
    QCOMPARE(block.latency, quint32(120));
    QCOMPARE(block.matchWin, quint32(40));
    QCOMPARE(block.auxFlag1, quint8(1));
    QCOMPARE(block.auxFlag2, quint8(0));
    QCOMPARE(block.auxFlag3, quint8(1));
    QCOMPARE(block.auxFlag4, quint8(1));
    QCOMPARE(block.auxByte3, TdcCoreConfig().auxByte3);
    QCOMPARE(block.auxChFlags.size(), 16);
    QCOMPARE(block.auxChFlags.value(1), false);
    QCOMPARE(block.auxChFlags.value(2), true);
    QCOMPARE(block.auxChFlags.value(14), false);
}

// The exception among the derivations: zsMode, preWin and win are not part of what is derived and
// must survive, while auxValue1 returns to its default and the old channel values disappear.
void tst_OvikCoreConfigDerivation::waveRecKeepsItsWindows()
{
    WaveRecConfig block;
    block.zsMode = 2;
    block.preWin = 5;
    block.win = 30;
    block.auxValue1 = 7;
    block.auxChValues.insert(3, 3);
    settings().makeWaveRecConfig(&block, 0xD0);
    QCOMPARE(block.zsMode, quint32(2));
    QCOMPARE(block.preWin, quint32(5));
    QCOMPARE(block.win, quint32(30));
    QCOMPARE(block.auxValue1, WaveRecConfig().auxValue1);
    QVERIFY(block.auxChValues.isEmpty());
    QCOMPARE(block.auxChFlags1.size(), 16);
    QCOMPARE(block.auxChFlags1.value(14), false);
}

void tst_OvikCoreConfigDerivation::waveTrig()
{
    WaveTrigConfig block;
    block.auxWord = 1;
    block.channels.insert(30, WaveTrigChannelConfig());
    settings().makeWaveTrigConfig(&block);
    QCOMPARE(block.auxWord, WaveTrigConfig().auxWord);
    QCOMPARE(block.channels.size(), 16);
    // Thresholds arrive with their sign, and channel 7, which has no entry in the settings, gets
    // 0.
    QCOMPARE(block.channels.value(0).auxValue, -30);
    QCOMPARE(block.channels.value(15).auxValue, 45);
    QCOMPARE(block.channels.value(7).auxValue, 0);
    QCOMPARE(block.channels.value(1).auxFlag, quint8(0));
    QCOMPARE(block.channels.value(2).auxFlag, quint8(1));
}

// The low 16 bits are the channel mask: 0xBFFD has bits 1 and 14 clear, the two channels that
// settings() disables. The leading edge adds 0x10000 and the trailing edge 0x20000, so both
// together give 0x3BFFD.
void tst_OvikCoreConfigDerivation::hitCore_data()
{
    QTest::addColumn<bool>("leading");
    QTest::addColumn<bool>("trailing");
    QTest::addColumn<quint64>("word");
    QTest::newRow("both edges") << true << true << quint64(0x3BFFD);
    QTest::newRow("leading only") << true << false << quint64(0x1BFFD);
    QTest::newRow("no edge") << false << false << quint64(0xBFFD);
}

void tst_OvikCoreConfigDerivation::hitCore()
{
    QFETCH(bool, leading);
    QFETCH(bool, trailing);
    QFETCH(quint64, word);
    OvikCoreConfig c = settings();
    c.leadingEdgeEn = leading;
    c.trailingEdgeEn = trailing;
    HitCoreConfig block;
    // Starts with all bits set, so a derivation that merely ORed its bits in would leave a wrong
    // word.
    block.auxLong = ~quint64(0);
    c.makeHitCoreConfig(&block);
    QCOMPARE(block.auxLong, word);
}

void tst_OvikCoreConfigDerivation::boardGpioFollowsGain()
{
    OvikCoreConfig c;
    BoardGpioConfig block;
    // The entry at key 3 must vanish, leaving channel 0 alone. The same block is then derived
    // again for the other gain, which shows that the flag is cleared as well as set.
    block.insert(3, BoardGpioChannelConfig{1, 1});
    c.setGain(OvikCoreConfig::Gain4);
    c.makeBoardGpioConfig(&block);
    QCOMPARE(block.size(), 1);
    QCOMPARE(block.value(0).auxFlag1, quint8(1));
    c.setGain(OvikCoreConfig::Gain1);
    c.makeBoardGpioConfig(&block);
    QCOMPARE(block.value(0).auxFlag1, quint8(0));
}

// For kind 0xD8 both derivations must produce no channel entries at all, rather than fall back to
// 16. The call with a null pointer has no result to compare; it passes by returning without a
// crash.
void tst_OvikCoreConfigDerivation::unknownKindHasNoChannels()
{
    TdcCoreConfig tdc;
    WaveRecConfig rec;
    settings().makeTdcCoreConfig(&tdc, 0xD8);
    settings().makeWaveRecConfig(&rec, 0xD8);
    QVERIFY(tdc.auxChFlags.isEmpty());
    QVERIFY(rec.auxChFlags1.isEmpty());
    // A null block is left alone.
    settings().makeHitCoreConfig(nullptr);
}

QTEST_APPLESS_MAIN(tst_OvikCoreConfigDerivation)
#include "tst_OvikCoreConfigDerivation.moc"
