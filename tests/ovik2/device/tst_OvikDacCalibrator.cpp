/*
 * Covers the pieces that turn threshold codes into millivolts and DAC channels into chip outputs,
 * plus the calibrator while it has no modules attached. The converter supplies the constants, the
 * calibrator converts with them, and the config builder places a level for each channel on its
 * chip output. No board is involved, so everything here is arithmetic, mapping and refusal.
 */
#include "OvikAd5328ConfigBuilder.h"
#include "OvikDacCalibrator.h"
#include "OvikDacConverter.h"

#include <QtTest>

class tst_OvikDacCalibrator : public QObject
{
    Q_OBJECT

private slots:
    void converterConstants();
    void rawToMv_data();
    void rawToMv();
    void channelMap_data();
    void channelMap();
    void buildLevels();
    void withoutModules();
};

void tst_OvikDacCalibrator::converterConstants()
{
    const OvikDacConverter &c = OvikDacConverter::instance();
    // Comparing the addresses shows that both calls return the same shared object.
    QCOMPARE(&c, &OvikDacConverter::instance());
    QCOMPARE(c.getDacDefaultZero(), 1920.0);
    QCOMPARE(c.getGain(), 0);
    QCOMPARE(c.getDacMaxVal(), 4095);
    QCOMPARE(c.getVRef(), 1281.1764705882354);
}

// The raw value is cut to an integer and reduced to its low 16 bits before the zero code 1920 is
// subtracted; one code is about 0.3129 mV. So 1600 gives -320 * 0.3129 = -100.1 mV, 67456 is read
// as 1920, and -1 as 65535.
void tst_OvikDacCalibrator::rawToMv_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("mV");
    QTest::newRow("1600") << 1600.0 << -100.1158;
    QTest::newRow("2239") << 2239.0 << 99.8033;
    QTest::newRow("1920") << 1920.0 << 0.0;
    QTest::newRow("fraction truncated") << 1920.9 << 0.0;
    QTest::newRow("low 16 bits") << 65536.0 + 1920.0 << 0.0;
    QTest::newRow("negative wraps") << -1.0 << (65535.0 - 1920.0) * 1281.1764705882354 / 4095.0;
}

void tst_OvikDacCalibrator::rawToMv()
{
    QFETCH(double, raw);
    QFETCH(double, mV);
    OvikDacCalibrator calibrator;
    QVERIFY2(qAbs(calibrator.convert_raw_to_mV(raw) - mV) < 1e-3,
             qPrintable(QString::number(calibrator.convert_raw_to_mV(raw), 'f', 6)));
}

void tst_OvikDacCalibrator::channelMap_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("output");
    // Output numbers follow no single direction: chip 0 counts down from 3 and then up from 4,
    // chip 1 counts up from 0 and then down from 7. Channel 12 is therefore output 7 of chip 1.
    const int outputs[16] = {3, 2, 1, 0, 4, 5, 6, 7, 0, 1, 2, 3, 7, 6, 5, 4};
    for (int ch = 0; ch < 16; ++ch)
        QTest::addRow("ch %d", ch) << ch << ch / 8 << outputs[ch];
    // Channels outside 0 to 15 fall back to chip 0 output 0, which is also the place of channel 3.
    QTest::newRow("negative") << -1 << 0 << 0;
    QTest::newRow("16") << 16 << 0 << 0;
}

void tst_OvikDacCalibrator::channelMap()
{
    QFETCH(int, ch);
    QFETCH(int, chip);
    QFETCH(int, output);
    const QPair<int, int> target = OvikAd5328ConfigBuilder::instance().mapChannel(ch);
    QCOMPARE(target.first, chip);
    QCOMPARE(target.second, output);
}

void tst_OvikDacCalibrator::buildLevels()
{
    // Channel 3 and a foreign channel both land on chip 0 output 0: the later one wins.
    const Ad5328Config config = OvikAd5328ConfigBuilder::instance().build({{3, 100}, {12, 300}, {99, 200}});
    QCOMPARE(config.chips.size(), 2);
    QCOMPARE(config.chips[0].enabled, quint8(1));
    QCOMPARE(config.chips[0].auxFlag, quint8(0));
    QCOMPARE(config.chips[0].codes, (QMap<int, int>{{0, 200}}));
    // Outputs that were given no level are absent from the map instead of being set to 0.
    QCOMPARE(config.chips[1].codes, (QMap<int, int>{{7, 300}}));
}

// Without modules each operation must report failure by its return value: false for writing and
// reading, an empty result for the calibration. The codes 1600 and 2239 stand for about -100 and
// +100 mV.
void tst_OvikDacCalibrator::withoutModules()
{
    OvikDacCalibrator calibrator;
    QCOMPARE(calibrator.readCount, quint32(20));
    QCOMPARE(calibrator.getNumberOfChannels(), 16);
    QVERIFY(!calibrator.writeLevels({{0, 1920}}));
    QVector<double> probabilities;
    QVERIFY(!calibrator.readStates(&probabilities));
    QVERIFY(calibrator.calibrateDac(1600, 2239, 1).isEmpty());
}

QTEST_APPLESS_MAIN(tst_OvikDacCalibrator)
#include "tst_OvikDacCalibrator.moc"
