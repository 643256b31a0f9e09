/*
 * Checks the board rules as plain functions, with no device or simulator: each test function takes
 * a row from its _data partner, calls one OvikBoardRules function and compares the result. The
 * rows sit on the edges where a result changes, such as the smallest accepted width or the first
 * clamped code. Expected values are written out as numbers, so a change of rounding or clamping in
 * a rule shows up here.
 */
#include "OvikBoardRules.h"

#include <QtTest>

#include <limits>

class tst_OvikBoardRules : public QObject
{
    Q_OBJECT

private slots:
    void buildParams_data();
    void buildParams();
    void maxSampleCount_data();
    void maxSampleCount();
    void trigQueue_data();
    void trigQueue();
    void dacCode_data();
    void dacCode();
    void baselineOffset_data();
    void baselineOffset();
    void trigEnMask_data();
    void trigEnMask();
};

using ChannelFlags = QMap<int, bool>;

namespace {

// A set of parameters that passes the validity rule. Tests change one field at a time, so a
// refusal can be traced to that field.
AdcBuildParams validParams()
{
    AdcBuildParams p;
    p.nCh = 16;
    p.adcBits = 12;
    p.adcLanes = 2;
    p.adcChips = 2;
    p.maxLatency = 125;
    p.maxWindowSize = 2048;
    return p;
}

} // namespace

void tst_OvikBoardRules::buildParams_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("valid");
    // field: 0 none changed, 1 nCh, 2 adcBits, 3 lanes, 4 chips, 5 clock, 6 buffer
    QTest::newRow("missing") << false << 0 << 0 << false;
    QTest::newRow("typical") << true << 0 << 0 << true;
    QTest::newRow("nCh 0") << true << 1 << 0 << false;
    QTest::newRow("nCh negative") << true << 1 << -4 << false;
    QTest::newRow("bits 7") << true << 2 << 7 << false;
    // Widths from 8 to 16 bits are accepted with both ends included; the rows for 7 and 17 pin the
    // limits from outside.
    QTest::newRow("bits 8") << true << 2 << 8 << true;
    QTest::newRow("bits 16") << true << 2 << 16 << true;
    QTest::newRow("bits 17") << true << 2 << 17 << false;
    QTest::newRow("lanes 0") << true << 3 << 0 << false;
    QTest::newRow("chips 0") << true << 4 << 0 << false;
    QTest::newRow("clock 0") << true << 5 << 0 << false;
    QTest::newRow("buffer 0") << true << 6 << 0 << false;
    QTest::newRow("buffer 1") << true << 6 << 1 << true;
}

void tst_OvikBoardRules::buildParams()
{
    QFETCH(bool, present);
    QFETCH(int, field);
    QFETCH(int, value);
    QFETCH(bool, valid);
    AdcBuildParams p = validParams();
    switch (field) {
    case 1: p.nCh = value; break;
    // Bits, lanes and chips are held in eight bits, so rows for them have to stay within 0 to 255:
    // 256 would arrive here as 0. Negative values can be tried only on the plain int fields.
    case 2: p.adcBits = quint8(value); break;
    case 3: p.adcLanes = quint8(value); break;
    case 4: p.adcChips = quint8(value); break;
    case 5: p.maxLatency = value; break;
    case 6: p.maxWindowSize = value; break;
    default: break;
    }
    // Both branches are spelled as std::optional so that the conditional has one type. An empty
    // optional stands for parameters that were not read and must be refused.
    const std::optional<AdcBuildParams> params = present ? std::optional<AdcBuildParams>(p) : std::nullopt;
    QCOMPARE(OvikBoardRules::isValidAdcBuildParams(params), valid);
}

// The expected counts are multiples of 3 that leave at least two places of the buffer free. For
// 2003 that is 2001; for 2002 the remaining 2000 is rounded down to 1998. Buffers of 1 and 2 give
// 0, never a negative count.
void tst_OvikBoardRules::maxSampleCount_data()
{
    QTest::addColumn<int>("buffer");
    QTest::addColumn<int>("samples");
    QTest::newRow("2003") << 2003 << 2001;
    QTest::newRow("2002") << 2002 << 1998;
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("5") << 5 << 3;
}

void tst_OvikBoardRules::maxSampleCount()
{
    QFETCH(int, buffer);
    QFETCH(int, samples);
    AdcBuildParams p = validParams();
    p.maxWindowSize = buffer;
    QCOMPARE(OvikBoardRules::maxSampleCount(p), samples);
}

// The low four bits alone hold the pending count: 0x0010 is drained although the word is not zero,
// while 0x0008 is not. 0xFFFF counts as fifteen because the upper bits are masked off.
void tst_OvikBoardRules::trigQueue_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("drained");
    QTest::newRow("empty") << 0x0000 << true;
    QTest::newRow("only upper bits") << 0x0010 << true;
    QTest::newRow("three pending") << 0x0003 << false;
    QTest::newRow("fifteen pending") << 0xFFFF << false;
    QTest::newRow("bit 3") << 0x0008 << false;
}

void tst_OvikBoardRules::trigQueue()
{
    QFETCH(int, word);
    QFETCH(bool, drained);
    QCOMPARE(OvikBoardRules::isTrigQueueDrained(quint16(word)), drained);
}

// The code is (threshold + offset) / 1281.176 * 4095 + 1920, cut to an integer and limited to
// 0..4095. For -100 mV this is 1920 - 319.6 = 1600.4, so 1600; for +100 mV it is 2239.6, so 2239,
// which shows truncation instead of rounding.
void tst_OvikBoardRules::dacCode_data()
{
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("code");
    QTest::newRow("0 mV") << 0.0 << 0.0 << 1920;
    QTest::newRow("-100 mV") << -100.0 << 0.0 << 1600;
    QTest::newRow("+100 mV") << 100.0 << 0.0 << 2239;
    QTest::newRow("700 mV clamped") << 700.0 << 0.0 << 4095;
    QTest::newRow("-614.5 mV clamped") << -614.5 << 0.0 << 0;
    QTest::newRow("-0.5 mV") << -0.5 << 0.0 << 1918;
    QTest::newRow("offset added") << 0.0 << 10.0 << 1951;
    QTest::newRow("threshold plus offset") << 100.0 << -100.0 << 1920;
    // An offset that is not a number counts as 0 mV, so the threshold alone decides the code. An
    // infinite offset is not dropped but runs into the upper limit.
    QTest::newRow("offset not a number") << 0.0 << std::numeric_limits<double>::quiet_NaN() << 1920;
    QTest::newRow("infinite offset") << 0.0 << std::numeric_limits<double>::infinity() << 4095;
}

void tst_OvikBoardRules::dacCode()
{
    QFETCH(double, threshold);
    QFETCH(double, offset);
    QFETCH(int, code);
    QCOMPARE(OvikBoardRules::thresholdDacCode(threshold, offset), code);
}

// The mean is cut towards zero first and negated afterwards, then stored as a 16-bit two's
// complement word. So 250.7 becomes 250, then -250, which is 0xFF06, and -3.9 becomes 3 rather
// than 4.
void tst_OvikBoardRules::baselineOffset_data()
{
    QTest::addColumn<double>("mean");
    QTest::addColumn<int>("word");
    QTest::newRow("250.7") << 250.7 << 0xFF06; // -250
    QTest::newRow("-3.9") << -3.9 << 3;
    QTest::newRow("0.9") << 0.9 << 0;
    QTest::newRow("1000") << 1000.0 << 0xFC18;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void tst_OvikBoardRules::baselineOffset()
{
    QFETCH(double, mean);
    QFETCH(int, word);
    // The unsigned word is widened to int because QCOMPARE wants equal types; 0xFF06 is thus
    // compared as 65286, not as -250.
    QCOMPARE(int(OvikBoardRules::baselineOffsetWord(mean)), word);
}

// A channel without an entry is enabled, so an empty map gives all ones for the channels present.
// Switching off 0 and 15 clears the lowest and highest bit of 0xFFFF and leaves 0x7FFE.
void tst_OvikBoardRules::trigEnMask_data()
{
    QTest::addColumn<ChannelFlags>("trigEn");
    QTest::addColumn<int>("nCh");
    QTest::addColumn<quint64>("mask");
    QTest::newRow("default all") << ChannelFlags() << 16 << quint64(0xFFFF);
    QTest::newRow("two off") << ChannelFlags{{0, false}, {15, false}} << 16 << quint64(0x7FFE);
    QTest::newRow("entry beyond channels ignored") << ChannelFlags{{20, true}} << 16 << quint64(0xFFFF);
    QTest::newRow("unknown kind") << ChannelFlags() << 0 << quint64(0);
}

void tst_OvikBoardRules::trigEnMask()
{
    // The ChannelFlags alias is needed here, as the comma in QMap<int, bool> would split the macro
    // argument.
    QFETCH(ChannelFlags, trigEn);
    QFETCH(int, nCh);
    QFETCH(quint64, mask);
    OvikCoreConfig config;
    config.trigEn = trigEn;
    QCOMPARE(OvikBoardRules::channelTrigEnMask(config, nCh), mask);
}

// These tests need no event loop, so they run without an application object.
QTEST_APPLESS_MAIN(tst_OvikBoardRules)
#include "tst_OvikBoardRules.moc"
