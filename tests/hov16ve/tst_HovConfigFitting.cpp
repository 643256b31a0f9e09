// The counter program's configuration rules: slice-time limit, one enabled board, fitting a
// board's settings to its firmware's build parameters, and the reset of the histogram inputs.

#include "config/HovConfigFitting.h"

#include <QtTest>

namespace {

const DeviceIndex boardA(0xD8, 1);
const DeviceIndex boardB(0xD8, 2);

// Sets only the input block. The stream block and the firmware's default maps stay unset unless a
// row adds them, and fitting leaves the settings belonging to an unset block alone.
HovBuildParams inputParams(quint16 nCh, quint16 nHist, quint16 nCe)
{
    HovBuildParams params;
    params.input = HovInputBuildParams{nCh, nHist, nCe};
    return params;
}

HovHistPlotConfig plot(const QString &name, quint8 enabled, quint32 sliceTime)
{
    HovHistPlotConfig config;
    config.name = name;
    config.enabled = enabled;
    config.sliceTime = sliceTime;
    return config;
}

// One value serves both lookup fields. The default 0xFFFF is what fitting gives to an input it
// makes, so rows pass another value, such as 0x1234, to tell a kept input from a new one.
HovInputChConfig input(quint16 ch, quint16 lut = 0xFFFF)
{
    HovInputChConfig config;
    config.ch = ch;
    config.ceLut = lut;
    config.gateLut = lut;
    return config;
}

using PlotMap = QMap<int, HovHistPlotConfig>;
using InputMap = QMap<int, HovInputChConfig>;
using ThresholdMap = QMap<int, int>;
using Flags = QVector<bool>;

} // namespace

// Needed for addColumn() and QFETCH. The aliases keep the comma of QMap<int, T> out of the macro
// argument, and the macro has to stand outside any namespace. ThresholdMap and Flags need no line,
// because Qt declares containers of built-in types itself.
Q_DECLARE_METATYPE(PlotMap)
Q_DECLARE_METATYPE(InputMap)

class tst_HovConfigFitting : public QObject
{
    Q_OBJECT

private slots:
    void sliceTimeLimit_data();
    void sliceTimeLimit();
    void oneEnabledBoard_data();
    void oneEnabledBoard();
    void oneEnabledBoardOrFewer();
    void fitHistograms_data();
    void fitHistograms();
    void fitThresholdsAndCountEnables_data();
    void fitThresholdsAndCountEnables();
    void fitLogDefaultsOnlyWhereMissing();
    void resetChannels();
};

// The limit is inclusive: 4294967 stays and 4294968 is the first value cut. The last row is the
// largest quint32.
void tst_HovConfigFitting::sliceTimeLimit_data()
{
    QTest::addColumn<quint32>("sliceTime");
    QTest::addColumn<quint32>("limited");
    QTest::newRow("default") << quint32(1000) << quint32(1000);
    QTest::newRow("at the limit") << quint32(4294967) << quint32(4294967);
    QTest::newRow("one above") << quint32(4294968) << quint32(4294967);
    QTest::newRow("largest") << quint32(0xFFFFFFFF) << quint32(4294967);
}

void tst_HovConfigFitting::sliceTimeLimit()
{
    QFETCH(quint32, sliceTime);
    QFETCH(quint32, limited);
    BaseDeviceAppConfig config;
    // Keys 3 and, on the second board, 1 do not follow from the entry count, so the limit has to
    // walk the entries present instead of counting up from 0. Board B's plot is disabled and is
    // limited all the same.
    config.findDevice(boardA).hovCoreConfig.hist.plotConfigs = {{0, plot("", 1, 1000)}, {3, plot("x", 1, sliceTime)}};
    config.findDevice(boardB).hovCoreConfig.hist.plotConfigs = {{1, plot("", 0, sliceTime)}};
    config.commonConfig.hovCoreConfig.hist.plotConfigs = {{0, plot("", 1, 0xFFFFFFFF)}};
    limitHovSliceTimes(config);
    QCOMPARE(config.deviceConfigs.value(boardA).hovCoreConfig.hist.plotConfigs.value(0).sliceTime, quint32(1000));
    QCOMPARE(config.deviceConfigs.value(boardA).hovCoreConfig.hist.plotConfigs.value(3).sliceTime, limited);
    QCOMPARE(config.deviceConfigs.value(boardB).hovCoreConfig.hist.plotConfigs.value(1).sliceTime, limited);
    // Only the boards' entries are limited.
    QCOMPARE(config.commonConfig.hovCoreConfig.hist.plotConfigs.value(0).sliceTime, quint32(0xFFFFFFFF));
}

void tst_HovConfigFitting::oneEnabledBoard_data()
{
    QTest::addColumn<QList<quint64>>("serials");
    QTest::addColumn<quint64>("kept");
    // The serials are added out of order, so the board kept is the one with the lowest serial, not
    // the first added.
    QTest::newRow("three") << QList<quint64>{4, 2, 3} << quint64(2);
    QTest::newRow("eight, lowest last") << QList<quint64>{0x7001, 0x1AB, 0x2F00, 0x99, 0xFFFF, 0x1234, 0x42, 0x10}
                                        << quint64(0x10);
    // Serials here exceed 32 bits. Cut to 32 bits, 0x100000000 would become 0 and win over 0x2, so
    // the comparison has to use the full width.
    QTest::newRow("wide serials") << QList<quint64>{0xFFFFFFFFFFull, 0x100000000ull, 0xABCDEF01ull, 0x2ull, 0x5555ull}
                                  << quint64(0x2);
}

void tst_HovConfigFitting::oneEnabledBoard()
{
    QFETCH(QList<quint64>, serials);
    QFETCH(quint64, kept);
    BaseDeviceAppConfig config;
    for (const quint64 serial : serials)
        config.findDevice(DeviceIndex(0xD8, serial)).enabled = true;
    const DeviceIndex disabled(0xD8, 0x1); // below every enabled one: disabled boards take no part
    config.findDevice(disabled).enabled = false;
    QList<DeviceIndex> switchedOff;
    // Returns true when boards were switched off, and lists them through the optional pointer.
    QVERIFY(keepOneEnabledHovBoard(config, &switchedOff));
    QCOMPARE(config.getDeviceIndexEnabledMap().getEnabled(), QSet<DeviceIndex>{DeviceIndex(0xD8, kept)});
    // The others stay in the list, switched off, so discovery does not enable them again.
    QCOMPARE(config.deviceConfigs.size(), serials.size() + 1);
    QVERIFY(config.deviceConfigs.contains(disabled));
    QCOMPARE(switchedOff.size(), serials.size() - 1);
    for (const DeviceIndex &index : qAsConst(switchedOff))
        QVERIFY(config.deviceConfigs.contains(index) && !config.deviceConfigs.value(index).enabled);
}

// With a single enabled board the function reports false and leaves the document equal to what it
// was. The list argument is left out here, as a caller may do.
void tst_HovConfigFitting::oneEnabledBoardOrFewer()
{
    BaseDeviceAppConfig config;
    config.findDevice(boardA).enabled = true;
    config.findDevice(boardB).enabled = false;
    const BaseDeviceAppConfig before = config;
    QVERIFY(!keepOneEnabledHovBoard(config));
    QCOMPARE(config, before);
}

// Each row gives plots, inputs and build parameters, then the plots and inputs expected. Entries
// numbered from the histogram count upward are dropped from both maps. Missing plots are filled
// from the current entry count up to the histogram count, and each filled plot gets an input whose
// channel equals its number.
void tst_HovConfigFitting::fitHistograms_data()
{
    QTest::addColumn<PlotMap>("plots");
    QTest::addColumn<InputMap>("inputs");
    QTest::addColumn<HovBuildParams>("params");
    QTest::addColumn<PlotMap>("fittedPlots");
    QTest::addColumn<InputMap>("fittedInputs");

    PlotMap six;
    InputMap sixInputs;
    // The values lie off the defaults (channels 15 down to 10, lookup 0x1234, disabled plots), so
    // an entry rewritten by the fit would show.
    for (int i = 0; i < 6; ++i) {
        six.insert(i, plot(QStringLiteral("h%1").arg(i), 0, 500));
        sixInputs.insert(i, input(quint16(15 - i), 0x1234));
    }
    // Copies: the removals below leave `six` and `sixInputs` whole for the rows that use them.
    PlotMap four = six;
    InputMap fourInputs = sixInputs;
    for (int i = 4; i < 6; ++i) {
        four.remove(i);
        fourInputs.remove(i);
    }
    QTest::newRow("4 histograms cut plots and inputs 4 and 5")
        << six << sixInputs << inputParams(16, 4, 0) << four << fourInputs;

    // Shows the built-in default: unnamed, enabled, slice time 1000, with input n on channel n.
    QTest::newRow("4 histograms from nothing, no firmware defaults")
        << PlotMap() << InputMap() << inputParams(16, 4, 0)
        << PlotMap{{0, plot("", 1, 1000)}, {1, plot("", 1, 1000)}, {2, plot("", 1, 1000)}, {3, plot("", 1, 1000)}}
        << InputMap{{0, input(0)}, {1, input(1)}, {2, input(2)}, {3, input(3)}};

    // Firmware offers a plot for number 1 only. With 3 histograms, plot 0 keeps the user's values,
    // 1 comes from the firmware and 2 takes the built-in default; input 0 keeps channel 9.
    HovBuildParams withDefaults = inputParams(16, 3, 0);
    withDefaults.histMaps = HovHistMaps{{}, {{1, plot("fw", 1, 250)}}};
    QTest::newRow("firmware defaults where they exist")
        << PlotMap{{0, plot("kept", 0, 7)}} << InputMap{{0, input(9, 0)}} << withDefaults
        << PlotMap{{0, plot("kept", 0, 7)}, {1, plot("fw", 1, 250)}, {2, plot("", 1, 1000)}}
        << InputMap{{0, input(9, 0)}, {1, input(1)}, {2, input(2)}};

    // Inputs are made only along with plots. Two plots already meet the count of 2, so input 1
    // stays missing.
    QTest::newRow("enough plots: inputs left as they are")
        << PlotMap{{0, plot("", 1, 1000)}, {1, plot("", 1, 1000)}} << InputMap{{0, input(5, 0)}} << inputParams(16, 2, 0)
        << PlotMap{{0, plot("", 1, 1000)}, {1, plot("", 1, 1000)}} << InputMap{{0, input(5, 0)}};

    // With a gap the fill starts at the entry count: entry 1 stays missing, entry 2 is overwritten.
    QTest::newRow("gap: filled from the entry count")
        << PlotMap{{0, plot("a", 1, 10)}, {2, plot("c", 1, 30)}} << InputMap() << inputParams(16, 4, 0)
        << PlotMap{{0, plot("a", 1, 10)}, {2, plot("", 1, 1000)}, {3, plot("", 1, 1000)}}
        << InputMap{{2, input(2)}, {3, input(3)}};

    // Without an input block there is no histogram count, which must not be taken as zero: nothing
    // is cut.
    QTest::newRow("no input parameters: nothing") << six << sixInputs << HovBuildParams() << six << sixInputs;
}

void tst_HovConfigFitting::fitHistograms()
{
    QFETCH(PlotMap, plots);
    QFETCH(InputMap, inputs);
    QFETCH(HovBuildParams, params);
    QFETCH(PlotMap, fittedPlots);
    QFETCH(InputMap, fittedInputs);
    ModularDeviceConfig config;
    config.hovCoreConfig.hist.plotConfigs = plots;
    config.hovCoreConfig.inputs = inputs;
    fitHovConfigToBuildParams(config, params);
    // Whole maps are compared, so a leftover or extra entry fails the row as much as a wrong
    // value.
    QCOMPARE(config.hovCoreConfig.hist.plotConfigs, fittedPlots);
    QCOMPARE(config.hovCoreConfig.inputs, fittedInputs);
}

void tst_HovConfigFitting::fitThresholdsAndCountEnables_data()
{
    QTest::addColumn<ThresholdMap>("thresholds");
    QTest::addColumn<Flags>("ceMonitorEn");
    QTest::addColumn<Flags>("histCeEn");
    QTest::addColumn<HovBuildParams>("params");
    QTest::addColumn<ThresholdMap>("fittedThresholds");
    QTest::addColumn<Flags>("fittedCeMonitorEn");
    QTest::addColumn<Flags>("fittedHistCeEn");

    // A threshold made by the fit is 0, one for each channel from 0 to 15.
    ThresholdMap sixteenZeros;
    for (int ch = 0; ch < 16; ++ch)
        sixteenZeros.insert(ch, 0);
    // The last argument, 3, sizes the monitor flags, which start as false. With no stream block
    // histCeEn stays empty.
    HovBuildParams sixteen = inputParams(16, 16, 3);
    QTest::newRow("16 channels from no thresholds")
        << ThresholdMap() << Flags() << Flags() << sixteen << sixteenZeros << Flags{false, false, false} << Flags();

    // Thresholds and monitor flags follow the board downwards: three thresholds become two, three
    // flags one. The count-enables only grow, so four of them stay although the stream block says
    // 2.
    HovBuildParams fewer = inputParams(2, 2, 1);
    fewer.stream = HovStreamBuildParams{2};
    QTest::newRow("fewer channels cut thresholds and monitor flags, count-enables kept")
        << ThresholdMap{{0, -20}, {1, 30}, {2, 40}} << Flags{true, true, true} << Flags{false, false, false, false}
        << fewer << ThresholdMap{{0, -20}, {1, 30}} << Flags{true} << Flags{false, false, false, false};

    // The missing input block leaves the threshold and monitor flag alone. One count-enable grows
    // to three: the user's false is kept and the two new ones take the named default, so the row
    // follows that constant if it changes.
    HovBuildParams streamOnly;
    streamOnly.stream = HovStreamBuildParams{3};
    QTest::newRow("stream only: count-enables grown with the default")
        << ThresholdMap{{0, 5}} << Flags{true} << Flags{false} << streamOnly << ThresholdMap{{0, 5}} << Flags{true}
        << Flags{false, HovStreamConfig::HIST_CE_DEF, HovStreamConfig::HIST_CE_DEF};
}

void tst_HovConfigFitting::fitThresholdsAndCountEnables()
{
    QFETCH(ThresholdMap, thresholds);
    QFETCH(Flags, ceMonitorEn);
    QFETCH(Flags, histCeEn);
    QFETCH(HovBuildParams, params);
    QFETCH(ThresholdMap, fittedThresholds);
    QFETCH(Flags, fittedCeMonitorEn);
    QFETCH(Flags, fittedHistCeEn);
    ModularDeviceConfig config;
    config.hovCoreConfig.thresholds = thresholds;
    config.hovCoreConfig.stream.ceMonitorEn = ceMonitorEn;
    config.hovCoreConfig.stream.histCeEn = histCeEn;
    // The same call also makes plots and inputs for these parameters; those are compared in
    // fitHistograms().
    fitHovConfigToBuildParams(config, params);
    QCOMPARE(config.hovCoreConfig.thresholds, fittedThresholds);
    QCOMPARE(config.hovCoreConfig.stream.ceMonitorEn, fittedCeMonitorEn);
    QCOMPARE(config.hovCoreConfig.stream.histCeEn, fittedHistCeEn);
}

void tst_HovConfigFitting::fitLogDefaultsOnlyWhereMissing()
{
    ModularDeviceConfig config;
    HovHistLogConfig width;
    width.type = 1;
    config.hovCoreConfig.hist.logConfigs = {{0, width}};
    HovBuildParams params = inputParams(16, 2, 0);
    // The first map holds log settings, the second plot settings. The firmware's entry 0 must not
    // replace the user's, while 1 and 7 are added; 7 shows that log entries are not bound by the
    // histogram count of 2.
    params.histMaps = HovHistMaps{{{0, HovHistLogConfig()}, {1, HovHistLogConfig()}, {7, width}}, {}};
    fitHovConfigToBuildParams(config, params);
    const QMap<int, HovHistLogConfig> expected{{0, width}, {1, HovHistLogConfig()}, {7, width}};
    QCOMPARE(config.hovCoreConfig.hist.logConfigs, expected);
}

void tst_HovConfigFitting::resetChannels()
{
    BaseDeviceAppConfig config;
    config.findDevice(boardA).enabled = true;
    // Each channel becomes the entry's own key, not its position: entry 5 goes from 1 to 5. The
    // lookup values 0x10 and 0x20 must survive.
    config.findDevice(boardA).hovCoreConfig.inputs = {{0, input(7, 0x10)}, {5, input(1, 0x20)}};
    config.findDevice(boardB).enabled = false;
    // A disabled board is reset as well, here from channel 0 to 3.
    config.findDevice(boardB).hovCoreConfig.inputs = {{3, input(0)}};
    resetHovHistChannels(config);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(config.deviceConfigs.value(boardA).hovCoreConfig.inputs, (InputMap{{0, input(0, 0x10)}, {5, input(5, 0x20)}}));
    QCOMPARE(config.deviceConfigs.value(boardB).hovCoreConfig.inputs, (InputMap{{3, input(3)}}));
}

QTEST_GUILESS_MAIN(tst_HovConfigFitting)
#include "tst_HovConfigFitting.moc"
