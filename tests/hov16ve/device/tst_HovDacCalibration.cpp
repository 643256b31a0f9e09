// Threshold DAC codes and the comparator-offset calibration of a counter unit, against a simulated
// unit whose true comparator offsets are known.

#include "HovBoardFixture.h"
#include "HovDacCalibrator.h"
#include "HovDacConfigBuilder.h"
#include "HovDacConverter.h"

#include <qem-daq/device/modules/HovInputModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

#include "MessageCapture.h"
#include "QueuedCalls.h"

#include <QtTest>

#include <climits>

namespace {

// Gives each channel a different offset in steps of 7.5 mV: channel 0 has -60, channel 8 has 0 and
// channel 15 has +52.5. The step is wider than any tolerance used below, so an offset stored under
// a neighbouring channel fails the comparison.
double trueOffset(int ch)
{
    return ch * 7.5 - 60.0; // -60 mV .. +52.5 mV
}

// Meant to run before the board connects, because connecting already calibrates and would
// otherwise find the unit's earlier offsets.
void setOffsets(SimulatedHovBoard &sim)
{
    for (int ch = 0; ch < 16; ++ch)
        sim.setComparatorOffset(ch, trueOffset(ch));
}

// Finds a channel's code by the same mapping the builder uses, so the tests need not know the
// wiring. A missing chip or output gives -1, which lies outside the code range 0 to 4095 and so
// cannot pass for a written code.
int codeOf(const Ad5328Config &config, int ch)
{
    const QPair<int, int> target = HovDacConfigBuilder::instance().mapChannel(ch);
    return config.chips.value(target.first).codes.value(target.second, -1);
}

} // namespace

// Covers the path from a threshold in millivolts to the DAC code on the unit, in three steps: the
// pure conversion and channel mapping, the codes put into a configuration, and the calibration
// that supplies the offsets. Tests with a board build their own unit under their own serial
// number, and connecting it already runs one calibration, so a test that changes offsets or adds
// faults afterwards has a first result to compare with.
class TestHovDacCalibration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots. The types must be registered before signals
    // carrying them are recorded by a QSignalSpy and read back from its variants.
    void initTestCase() { registerHovTestTypes(); }

    // ---- conversion rules ----
    void converterConstants();
    void thresholdToCode_data();
    void thresholdToCode();
    void rawToMv_data();
    void rawToMv();
    void mapChannel_data();
    void mapChannel();
    void buildLaterChannelOverwrites();
    void calibratorWithoutModulesFails();

    // ---- codes written for a board ----
    void enforceCodes_data();
    void enforceCodes();
    void enforceStopsAtSixteenChannels();
    void enforceWithoutChannels();
    void enforceWithoutDacKeepsConfig();
    void enforceWithoutInputBuildParamsUsesSixteen();

    // ---- calibration ----
    void calibratesAtConnection();
    void calibratedOffsetsEnterTheCodes();
    void noisyComparatorsStillFound();
    void ioFailureKeepsOldResult_data();
    void ioFailureKeepsOldResult();
    void notConnectedFails();
    void searchLeavesTheEventLoopFree();
    void withoutDacCompletesEmpty();
    void reconnectionRecalibrates();
    void calResultOfAnotherBoardIgnored();
};

void TestHovDacCalibration::converterConstants()
{
    const HovDacConverter converter;
    // The getters are called through the base class, so the values checked are those that code
    // holding only a DacConverter gets.
    const DacConverter &dac = converter;
    // Zero millivolts sits at code 2020, not at the middle of the range. With 2500 mV over 4095
    // steps, one code is about 0.61 mV and the reach is about -1233 to +1267 mV.
    QCOMPARE(dac.getDacDefaultZero(), 2020.0);
    QCOMPARE(dac.getGain(), 0);
    QCOMPARE(dac.getDacMaxVal(), 4095);
    QCOMPARE(dac.getVRef(), 2500.0);
}

// The expected codes follow 2020 + mv * 4095 / 2500, cut to an integer and held within 0 to 4095.
// For +1250 mV that is 2020 + 2047.5 = 4067.5, so 4067; for -1250 mV it is -27.5, so 0.
void TestHovDacCalibration::thresholdToCode_data()
{
    QTest::addColumn<double>("mv");
    QTest::addColumn<int>("code");
    QTest::newRow("0 mV") << 0.0 << 2020;
    QTest::newRow("lowest code") << -2020 * 2500.0 / 4095.0 << 0;
    QTest::newRow("highest code") << (4095 - 2020) * 2500.0 / 4095.0 << 4095;
    // The tiny addition keeps floating-point rounding from leaving the result just under 1, which
    // truncation would turn into 0.
    QTest::newRow("one code above the lowest") << -2019 * 2500.0 / 4095.0 + 1e-9 << 1;
    QTest::newRow("+1250 mV") << 1250.0 << 4067;
    QTest::newRow("-1250 mV clamps to 0") << -1250.0 << 0;
    QTest::newRow("-500 mV") << -500.0 << 1201;
    QTest::newRow("+10 mV truncates") << 10.0 << 2036;
    // The sum is truncated, not the distance from zero: 2020 - 0.1638 = 2019.836 gives 2019, while
    // truncating the distance first would give 2020.
    QTest::newRow("-0.1 mV truncates toward zero") << -0.1 << 2019;
    // Far out of range: clamped before it becomes an int, so it lands on the right end.
    QTest::newRow("INT_MAX mV") << double(INT_MAX) << 4095;
    QTest::newRow("INT_MIN mV") << double(INT_MIN) << 0;
    QTest::newRow("1e300 mV") << 1e300 << 4095;
    QTest::newRow("-1e300 mV") << -1e300 << 0;
}

void TestHovDacCalibration::thresholdToCode()
{
    QFETCH(double, mv);
    QFETCH(int, code);
    QCOMPARE(HovDacConverter::thresholdToCode(mv), code);
}

// The way back is (raw - 2020) * 2500 / 4095, after the raw value is cut to a whole number and to
// its low 16 bits. For 382 this is -1638 * 2500 / 4095 = -1000 mV.
void TestHovDacCalibration::rawToMv_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("mv");
    QTest::newRow("382") << 382.0 << -1000.0;
    QTest::newRow("3658") << 3658.0 << 1000.0;
    QTest::newRow("2020") << 2020.0 << 0.0;
    QTest::newRow("2020.9 truncated") << 2020.9 << 0.0;
    QTest::newRow("65536 + 2020 kept to 16 bits") << 65536.0 + 2020 << 0.0;
    // Readings are not clamped to the 12-bit code range as codes are: -1 wraps to 65535 and gives
    // a value far above the DAC's reach.
    QTest::newRow("-1 is 65535") << -1.0 << (65535 - 2020) * 2500.0 / 4095.0;
    // The ends of the code range: 0 is the most negative reading, not a wrapped positive one.
    QTest::newRow("0") << 0.0 << -2020 * 2500.0 / 4095.0;
    QTest::newRow("0.5 truncated to 0") << 0.5 << -2020 * 2500.0 / 4095.0;
    QTest::newRow("4095") << 4095.0 << (4095 - 2020) * 2500.0 / 4095.0;
    QTest::newRow("65535") << 65535.0 << (65535 - 2020) * 2500.0 / 4095.0;
    QTest::newRow("65536 is 0") << 65536.0 << -2020 * 2500.0 / 4095.0;
}

void TestHovDacCalibration::rawToMv()
{
    QFETCH(double, raw);
    QFETCH(double, mv);
    // Asks for 20 channels on purpose: the calibrator must report 16, the number the two chips'
    // outputs can serve.
    HovDacCalibrator calibrator(&HovDacConfigBuilder::instance(), 20);
    QCOMPARE(calibrator.convert_raw_to_mV(raw), mv);
    QCOMPARE(calibrator.getNumberOfChannels(), 16);
}

// Eight channels share a chip and its outputs run backwards, so channel 9 is chip 1, output 6. A
// channel outside 0 to 15 falls back to chip 0, output 0, which is also the place of channel 7.
void TestHovDacCalibration::mapChannel_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("output");
    QTest::newRow("0") << 0 << 0 << 7;
    QTest::newRow("7") << 7 << 0 << 0;
    QTest::newRow("8") << 8 << 1 << 7;
    QTest::newRow("15") << 15 << 1 << 0;
    QTest::newRow("16") << 16 << 0 << 0;
    QTest::newRow("-1") << -1 << 0 << 0;
}

void TestHovDacCalibration::mapChannel()
{
    QFETCH(int, ch);
    QFETCH(int, chip);
    QFETCH(int, output);
    QCOMPARE(HovDacConfigBuilder::instance().mapChannel(ch), qMakePair(chip, output));
}

void TestHovDacCalibration::buildLaterChannelOverwrites()
{
    // Channels 7 and 16 both map to chip 0, output 0, so the later 200 replaces the 100 without an
    // error. Callers therefore have to keep channels past 15 out.
    const Ad5328Config config = HovDacConfigBuilder::instance().build({{7, 100}, {9, 300}, {16, 200}});
    QCOMPARE(config.chips.keys(), (QList<int>{0, 1}));
    QCOMPARE(config.chips[0].codes, (QMap<int, int>{{0, 200}}));
    QCOMPARE(config.chips[1].codes, (QMap<int, int>{{6, 300}}));
    QCOMPARE(int(config.chips[0].enabled), 1);
    QCOMPARE(int(config.chips[0].auxFlag), 0);
}

void TestHovDacCalibration::calibratorWithoutModulesFails()
{
    HovDacCalibrator calibrator(&HovDacConfigBuilder::instance(), 20);
    QVERIFY(!calibrator.hasModules());
    QVERIFY(!calibrator.writeLevels({{0, 2020}}));
    // Starts with a recognisable value to show that a failed read leaves the caller's vector as it
    // was.
    QVector<double> states{1.0};
    QVERIFY(!calibrator.readStates(&states));
    QCOMPARE(states, QVector<double>{1.0});
    // The failure is remembered after the failing call has returned, and stays set until it is
    // cleared explicitly.
    QVERIFY(calibrator.ioFailed());
    calibrator.clearIoFailure();
    QVERIFY(!calibrator.ioFailed());
}

// The sign flag is applied first and the offset added afterwards: 500 flagged negative with an
// offset of 500 gives -500 + 500 = 0 mV, code 2020. Adding first would give -1000 mV, code 382.
void TestHovDacCalibration::enforceCodes_data()
{
    QTest::addColumn<int>("mv");
    QTest::addColumn<bool>("negative");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("code");
    QTest::newRow("0 mV") << 0 << false << 0.0 << 2020;
    QTest::newRow("+1250 mV") << 1250 << false << 0.0 << 4067;
    QTest::newRow("-1250 mV") << -1250 << false << 0.0 << 0;
    QTest::newRow("negative-flagged +500") << 500 << true << 0.0 << 1201;
    QTest::newRow("offset added") << 0 << false << 10.0 << 2036;
    QTest::newRow("negated before offset") << 500 << true << 500.0 << 2020;
    QTest::newRow("INT_MAX") << INT_MAX << false << 0.0 << 4095;
    QTest::newRow("INT_MIN") << INT_MIN << false << 0.0 << 0;
    QTest::newRow("INT_MAX negated") << INT_MAX << true << 0.0 << 0;
}

void TestHovDacCalibration::enforceCodes()
{
    QFETCH(int, mv);
    QFETCH(bool, negative);
    QFETCH(double, offset);
    QFETCH(int, code);

    HovBoardFixture f(0x201);
    QVERIFY(f.connect());
    CalResult cal;
    cal.index = f.index;
    cal.thrOffsets.insert(3, offset);
    // Replaces the whole result of the calibration made at connection. Only channel 3 has an
    // offset from here on, so the other channels count as having an offset of 0.
    f.dev->setCalResult(cal);

    ModularDeviceConfig config;
    config.hovCoreConfig.thresholds.insert(3, mv);
    config.hovCoreConfig.thresholdNegative.insert(3, negative);
    f.dev->enforceConfigConstraints(&config);
    QCOMPARE(codeOf(config.ad5328Configs.value(0), 3), code);
    // Channels without settings sit at 0 mV.
    QCOMPARE(codeOf(config.ad5328Configs.value(0), 0), 2020);
    // Both chips are present although only channel 3 was set, because a code is produced for each
    // of the 16 channels.
    QCOMPARE(config.ad5328Configs.value(0).chips.size(), 2);
}

// The unit reports 20 input channels, but codes are built for 16 only. If channels 16 to 19 got
// through, their 900 mV would replace channel 7's 100 mV.
void TestHovDacCalibration::enforceStopsAtSixteenChannels()
{
    HovBoardFixture f(0x202, [](SimulatedHovBoard &sim) { sim.setInputBuildParams({20, 16, 4}); });
    QVERIFY(f.connect());
    ModularDeviceConfig config;
    for (int ch = 0; ch < 20; ++ch)
        config.hovCoreConfig.thresholds.insert(ch, ch < 16 ? 100 : 900);
    f.dev->enforceConfigConstraints(&config);
    // Channels past 15 would all map to chip 0 output 0 and overwrite channel 7's code.
    const double offset7 = f.dev->getCalResult().thrOffsets.value(7);
    QCOMPARE(codeOf(config.ad5328Configs.value(0), 7), HovDacConverter::thresholdToCode(100 + offset7));
    int codes = 0;
    for (const Ad5328Config::ChipConfig &chip : config.ad5328Configs.value(0).chips)
        codes += chip.codes.size();
    QCOMPARE(codes, 16);
}

// With zero input channels the DAC entry is still rebuilt, and comes out empty: the old code 5
// must not survive from the configuration passed in.
void TestHovDacCalibration::enforceWithoutChannels()
{
    HovBoardFixture f(0x203, [](SimulatedHovBoard &sim) { sim.setInputBuildParams({0, 16, 4}); });
    QVERIFY(f.connect());
    ModularDeviceConfig config;
    config.hovCoreConfig.thresholds.insert(0, 100);
    Ad5328Config old;
    old.chips[1].codes[2] = 5;
    config.ad5328Configs.insert(0, old);
    f.dev->enforceConfigConstraints(&config);
    QVERIFY(config.ad5328Configs.contains(0));
    QVERIFY(config.ad5328Configs.value(0).chips.isEmpty());
}

// Without a DAC block the configuration is left entirely alone, old DAC entry included. This
// differs from a unit that has a DAC but no channels, where the entry is emptied.
void TestHovDacCalibration::enforceWithoutDacKeepsConfig()
{
    HovBoardFixture f(0x204, {}, false);
    QVERIFY(f.connect());
    ModularDeviceConfig config;
    config.hovCoreConfig.thresholds.insert(0, 100);
    Ad5328Config old;
    old.chips[1].codes[2] = 5;
    config.ad5328Configs.insert(0, old);
    const ModularDeviceConfig before = config;
    f.dev->enforceConfigConstraints(&config);
    QCOMPARE(config, before);
}

void TestHovDacCalibration::enforceWithoutInputBuildParamsUsesSixteen()
{
    // A unit of kind 0xD8 that lists none of its own blocks, only the framework's (DAC among them).
    const DeviceIndex index(HovDevice::DeviceKind, 0x205);
    SimulatedBoardRegistry::instance().add(SimulatedBoardFactory::createGeneric(index));
    {
        // The inner block destroys the board object before its simulated unit is removed from the
        // registry, the same order the fixture's destructor keeps.
        HovDevice dev(index);
        QSignalSpy connected(&dev, &QtVuskDevice::deviceConnected);
        dev.setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        QVERIFY(connected.wait(5000));
        // Confirms the case under test: no input parameters were read, so the 16 codes below come
        // from the default channel count and not from the unit.
        QVERIFY(!dev.getBuildParams().input);
        ModularDeviceConfig config;
        for (int ch = 0; ch < 16; ++ch)
            config.hovCoreConfig.thresholds.insert(ch, 50);
        dev.enforceConfigConstraints(&config);
        int codes = 0;
        for (const Ad5328Config::ChipConfig &chip : config.ad5328Configs.value(0).chips)
            codes += chip.codes.size();
        QCOMPARE(codes, 16);
    }
    SimulatedBoardRegistry::instance().remove(index);
}

// The spies and the log capture are set up before connecting, because the calibration runs as part
// of the connection and its signals would otherwise be missed.
void TestHovDacCalibration::calibratesAtConnection()
{
    HovBoardFixture f(0x210, [](SimulatedHovBoard &sim) {
        setOffsets(sim);
        sim.setTemperatures(45.5, 30.0);
    });
    QSignalSpy results(f.dev.get(), &HovDevice::calResultChanged);
    QSignalSpy finished(f.dev.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    QVERIFY(f.connect());

    // Checked without further waiting: the result must be in by the time the board reports itself
    // connected, and it must be announced exactly once.
    QCOMPARE(results.count(), 1);
    const CalResult cal = results.first().first().value<CalResult>();
    QCOMPARE(cal.index, f.index);
    QCOMPARE(int(cal.nCh), 16);
    QCOMPARE(cal.thrOffsets.size(), 16);
    for (int ch = 0; ch < 16; ++ch) {
        // The 1 mV allowed is less than two DAC codes of about 0.61 mV each.
        const double got = cal.thrOffsets.value(ch);
        if (qAbs(got - trueOffset(ch)) > 1.0)
            QFAIL(qPrintable(QStringLiteral("ch %1: offset %2, true %3").arg(ch).arg(got).arg(trueOffset(ch))));
    }
    QCOMPARE(cal.temps.value(QStringLiteral("fpga")), 45.5);
    QCOMPARE(cal.temps.value(QStringLiteral("board")), 30.0);
    QCOMPARE(f.dev->getCalResult(), cal);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<DeviceIndex>(), f.index);
    QVERIFY(log.contains(QStringLiteral("calibrateDac:")));
}

void TestHovDacCalibration::calibratedOffsetsEnterTheCodes()
{
    HovBoardFixture f(0x211, [](SimulatedHovBoard &sim) { setOffsets(sim); });
    QVERIFY(f.connect());
    ModularDeviceConfig entry;
    for (int ch = 0; ch < 16; ++ch)
        entry.hovCoreConfig.thresholds.insert(ch, 100);
    QVERIFY(f.apply(entry));
    // Each comparator now switches 100 mV above its own offset.
    for (int ch = 0; ch < 16; ++ch) {
        // The unit's real switching level minus its true offset must be the 100 mV asked for. The
        // 1.5 mV margin leaves room for the error of the found offset and for the truncation to a
        // whole code.
        const double above = f.sim->dacThresholdMv(ch) - trueOffset(ch);
        if (qAbs(above - 100.0) > 1.5)
            QFAIL(qPrintable(QStringLiteral("ch %1: threshold %2 mV above the offset").arg(ch).arg(above)));
    }
}

void TestHovDacCalibration::noisyComparatorsStillFound()
{
    HovBoardFixture f(0x212, [](SimulatedHovBoard &sim) { setOffsets(sim); });
    // The fixture starts units without noise, so it is turned on here, before the connection
    // starts the search.
    f.sim->setComparatorNoise(1.0);
    QVERIFY(f.connect());
    const CalResult cal = f.dev->getCalResult();
    QCOMPARE(cal.thrOffsets.size(), 16);
    for (int ch = 0; ch < 16; ++ch)
        QVERIFY2(qAbs(cal.thrOffsets.value(ch) - trueOffset(ch)) < 3.0, qPrintable(QString::number(ch)));
}

void TestHovDacCalibration::ioFailureKeepsOldResult_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("level write") << QStringLiteral("write");
    QTest::newRow("comparator read") << QStringLiteral("read");
}

// The first calibration succeeds and a configuration is written, so there is an old result to keep
// and a threshold to restore. The second search then meets a fault in one of its two kinds of
// access, the level write or the comparator read.
void TestHovDacCalibration::ioFailureKeepsOldResult()
{
    QFETCH(QString, fault);
    HovBoardFixture f(0x213, [](SimulatedHovBoard &sim) { setOffsets(sim); });
    QVERIFY(f.connect());
    ModularDeviceConfig entry;
    entry.hovCoreConfig.thresholds.insert(0, 200);
    QVERIFY(f.apply(entry));
    const CalResult before = f.dev->getCalResult();
    QCOMPARE(before.thrOffsets.size(), 16);

    QSignalSpy results(f.dev.get(), &HovDevice::calResultChanged);
    QSignalSpy finished(f.dev.get(), &ModularVuskDevice::calibrateFinished);
    const quint16 cmpReg = quint16(f.sim->inputBase() + HovInputModule::REG_CMP_STATE);
    if (fault == QLatin1String("write"))
        f.sim->failNextOps(1);
    else
        f.sim->failAddress(cmpReg);
    MessageCapture log;
    f.dev->startCalibration(77);
    QVERIFY(finished.wait(5000));
    // Faults end with the search, so that restoring the thresholds is not disturbed by them.
    f.sim->clearFaults();

    QVERIFY(results.isEmpty());
    QCOMPARE(finished.count(), 1);
    // A failed calibration still finishes, with key -1 in place of the 77 it was started with.
    // Whoever waits for the signal has to look at the key to tell failure from success.
    QCOMPARE(finished.first().at(1).value<ConfigKey>(), ConfigKey(-1));
    QVERIFY(log.contains(QStringLiteral("Calibration failed")));
    QCOMPARE(f.dev->getCalResult(), before);
    // The thresholds of the old offsets go out again over whatever level the search left.
    QTRY_COMPARE(f.sim->dacCode(0), HovDacConverter::thresholdToCode(200 + before.thrOffsets.value(0)));
}

// Without a connection the failure is reported inside the call itself: the signal is counted at
// once, with no turn of the event loop between.
void TestHovDacCalibration::notConnectedFails()
{
    HovBoardFixture f(0x214);
    QSignalSpy results(f.dev.get(), &HovDevice::calResultChanged);
    QSignalSpy finished(f.dev.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    f.dev->startCalibration(5);
    QVERIFY(results.isEmpty());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<DeviceIndex>(), f.index);
    QCOMPARE(finished.first().at(1).value<ConfigKey>(), ConfigKey(-1));
    QCOMPARE(log.count(QStringLiteral("Calibration failed")), 1);
    QVERIFY(!f.dev->performCalibration());
}

void TestHovDacCalibration::searchLeavesTheEventLoopFree()
{
    HovBoardFixture f(0x218, [](SimulatedHovBoard &sim) { setOffsets(sim); });
    QVERIFY(f.connect());
    // Moves channel 3 from the -37.5 mV found at connection to +30 mV, so the old and the new
    // result cannot be confused below.
    f.sim->setComparatorOffset(3, 30.0);
    QSignalSpy finished(f.dev.get(), &ModularVuskDevice::calibrateFinished);
    int passes = 0;
    QTimer pass;
    // A timer with interval 0 fires on each turn of the event loop, so its count shows whether the
    // loop kept running during the search.
    pass.setInterval(0);
    connect(&pass, &QTimer::timeout, this, [&] { ++passes; });
    pass.start();

    f.dev->startCalibration(9);
    // The call returns at once; the event loop keeps turning until the result comes.
    QVERIFY(finished.isEmpty());
    QVERIFY(f.dev->isBusJobRunning());
    // The direct call is refused while the started search occupies the bus, so two searches cannot
    // mix their level writes.
    QVERIFY(!f.dev->performCalibration());
    // A configuration that arrives during the search waits for it, then takes the new offsets.
    ModularDeviceConfig entry;
    entry.index = f.index;
    entry.enabled = true;
    entry.hovCoreConfig.thresholds.insert(3, 150);
    f.dev->setDeviceConfig(f.index, HovBoardFixture::nextKey(), entry);
    QVERIFY(finished.wait(5000));
    QVERIFY2(passes > 1, qPrintable(QString::number(passes)));
    QCOMPARE(finished.first().at(1).value<ConfigKey>(), ConfigKey(9));
    QVERIFY(qAbs(f.dev->getCalResult().thrOffsets.value(3) - 30.0) < 1.0);
    // With an offset of 30 the threshold is 180 mV, code 2314. The old offset of -37.5 would have
    // given 112.5 mV, code 2204, so this shows which result was used.
    QTRY_COMPARE(f.sim->dacCode(3), HovDacConverter::thresholdToCode(150 + f.dev->getCalResult().thrOffsets.value(3)));
}

// A unit without a DAC still counts as calibrated: one result is announced, with no offsets and a
// channel count of 0, but with the temperatures read.
void TestHovDacCalibration::withoutDacCompletesEmpty()
{
    HovBoardFixture f(0x215, {}, false);
    QSignalSpy results(f.dev.get(), &HovDevice::calResultChanged);
    MessageCapture log;
    QVERIFY(f.connect());
    QCOMPARE(results.count(), 1);
    const CalResult cal = results.first().first().value<CalResult>();
    QVERIFY(cal.thrOffsets.isEmpty());
    QCOMPARE(int(cal.nCh), 0);
    QVERIFY(!cal.temps.isEmpty());
    QVERIFY(!log.contains(QStringLiteral("calibrateDac:")));
}

void TestHovDacCalibration::reconnectionRecalibrates()
{
    HovBoardFixture f(0x216, [](SimulatedHovBoard &sim) { setOffsets(sim); });
    QSignalSpy results(f.dev.get(), &HovDevice::calResultChanged);
    QVERIFY(f.connect());
    QCOMPARE(results.count(), 1);
    f.sim->setOnline(false);
    // The loss has to be noticed before the unit returns, so that its return is a new connection
    // and starts a new calibration.
    QTRY_VERIFY(!f.dev->isConnected());
    // Channel 4 was at -30 mV for the first calibration, so a result near 25 can only come from
    // the second one.
    f.sim->setComparatorOffset(4, 25.0);
    f.sim->setOnline(true);
    QTRY_COMPARE(results.count(), 2);
    QVERIFY(qAbs(f.dev->getCalResult().thrOffsets.value(4) - 25.0) < 1.0);
}

void TestHovDacCalibration::calResultOfAnotherBoardIgnored()
{
    HovBoardFixture f(0x217);
    QVERIFY(f.connect());
    // Gives the board a configuration to write again; the write count taken below is the baseline
    // for noticing such a repeat.
    QVERIFY(f.apply(ModularDeviceConfig()));
    const CalResult before = f.dev->getCalResult();
    const int writes = f.writesInto(f.sim->dacBase(), 0x30);
    CalResult other;
    // Same kind of unit with another serial number, so the whole index has to be compared, not
    // just the kind.
    other.index = DeviceIndex(HovDevice::DeviceKind, 0x999);
    other.thrOffsets.insert(0, 300);
    f.dev->setCalResult(other);
    QVERIFY(waitQueuedCalls(f.dev.get())); // a sync would have been queued by now
    QCOMPARE(f.dev->getCalResult(), before);
    QCOMPARE(f.writesInto(f.sim->dacBase(), 0x30), writes); // no configuration sync

    CalResult own = other;
    own.index = f.index;
    f.dev->setCalResult(own);
    QCOMPARE(f.dev->getCalResult(), own);
    // A result for this board rewrites the current configuration without a new one being handed
    // over: no threshold is set, so channel 0 gets 0 + 300 mV, code 2511.
    QTRY_COMPARE(f.sim->dacCode(0), HovDacConverter::thresholdToCode(300));
}

// Supplies an application object without a GUI, which the timers, queued calls and waits in these
// tests need for their event loop.
QTEST_GUILESS_MAIN(TestHovDacCalibration)
#include "tst_HovDacCalibration.moc"
