/*
 * Runs a threshold scan against simulated comparators and checks how a builder spreads channel
 * codes over chips. The fake keeps the level last written, and its reads derive comparator words
 * from that level, so a write has to come before the read that belongs to it. The words become
 * probabilities through the same static function that is tested on its own, and the offsets found
 * are compared with the fake's own conversion to mV. Its count of writes shows how far a scan
 * went.
 */
#include <qem-daq/device/AbstractThresholdCalibrator.h>
#include <qem-daq/device/modules/Ad5328ConfigBuilder.h>

#include <QtTest>

#include <cmath>

namespace {

// Comparators that fire while the DAC level is below their channel's switching code.
class FakeCalibrator : public AbstractThresholdCalibrator
{
public:
    QMap<int, double> switchAt; // per channel; a channel without an entry never switches
    int channels = 4;
    // No scan here uses level -1, so by default no write fails for its level.
    int failWriteAt = -1;
    int writes = 0;
    int level = 0;

    bool writeLevels(const QMap<int, int> &levels) override
    {
        ++writes;
        // Wants an entry for each channel, then keeps the first one as the level for all, which
        // assumes that a scan moves the channels together.
        if (levels.size() != channels)
            return false;
        level = levels.first();
        return level != failWriteAt;
    }
    bool readStates(QVector<double> *probabilities) override
    {
        QVector<quint64> states;
        for (int read = 0; read < 4; ++read) {
            quint64 word = 0;
            for (int ch = 0; ch < channels; ++ch) {
                // The default lies far above any level scanned, so a channel without an entry
                // fires in all reads and shows no crossing.
                const double at = switchAt.value(ch, 1e9);
                // Around the switching code the comparator fires in some reads only.
                const bool fires = level < at - 0.5 || (level < at + 0.5 && read % 2 == 0);
                if (fires)
                    word |= quint64(1) << ch;
            }
            states.append(word);
        }
        *probabilities = calcProbabilities(states, channels);
        return true;
    }
    // Code 2020 is 0 mV and one code is about 0.61 mV, so 2100 gives about 48.8 mV and 1000 about
    // -622.7 mV.
    double convert_raw_to_mV(double raw) const override { return (raw - 2020.0) * 2500.0 / 4095.0; }
    int getNumberOfChannels() const override { return channels; }
};

class ReversedBuilder : public Ad5328ConfigBuilder
{
public:
    QPair<int, int> mapChannel(int ch) const override
    {
        // Channels outside 0 to 15 all fall back to chip 0 output 0, the place channel 7 also maps
        // to.
        if (ch < 0 || ch > 15)
            return {0, 0};
        return {ch / 8, 7 - ch % 8};
    }
};

} // namespace

class tst_AbstractThresholdCalibrator : public QObject
{
    Q_OBJECT
private slots:
    void calcProbabilities_data();
    void calcProbabilities();
    void findsEachChannelsCrossing();
    void stopsOnceEveryChannelCrossed();
    void ioFailureGivesNoOffsets();
    void badRangeGivesNoOffsets();
    void builderMapsAndOverwrites();
};

void tst_AbstractThresholdCalibrator::calcProbabilities_data()
{
    QTest::addColumn<QVector<quint64>>("states");
    QTest::addColumn<int>("nCh");
    QTest::addColumn<QVector<double>>("expected");
    // Without reads there is nothing to divide by; the result is still one zero per channel.
    QTest::newRow("no reads") << QVector<quint64>{} << 2 << QVector<double>{0, 0};
    // Bit 0 is set in both words, giving 1.0; bit 1 in one of two, giving 0.5.
    QTest::newRow("half") << QVector<quint64>{0b01, 0b11} << 2 << QVector<double>{1.0, 0.5};
    QTest::newRow("bit 63") << QVector<quint64>{quint64(1) << 63} << 64 << [] {
        QVector<double> v(64, 0.0);
        v[63] = 1.0;
        return v;
    }();
    // A word has 64 bits, so channels 64 and 65 have none to read and must come out as 0, not as a
    // wrapped copy of channels 0 and 1.
    QTest::newRow("channels past 64") << QVector<quint64>{~quint64(0)} << 66 << [] {
        QVector<double> v(66, 1.0);
        v[64] = v[65] = 0.0;
        return v;
    }();
    QTest::newRow("negative count") << QVector<quint64>{1} << -3 << QVector<double>{};
}

void tst_AbstractThresholdCalibrator::calcProbabilities()
{
    QFETCH(QVector<quint64>, states);
    QFETCH(int, nCh);
    QFETCH(QVector<double>, expected);
    QCOMPARE(AbstractThresholdCalibrator::calcProbabilities(states, nCh), expected);
}

void tst_AbstractThresholdCalibrator::findsEachChannelsCrossing()
{
    FakeCalibrator calibrator;
    calibrator.switchAt = {{0, 2020}, {1, 2100}, {2, 1000}};
    const QMap<int, double> offsets = calibrator.calibrateDac(382, 3658, 1);
    QCOMPARE(offsets.keys(), (QList<int>{0, 1, 2})); // channel 3 never switches
    // The tolerance of 0.7 mV is a little over one code, the step of this scan.
    QVERIFY(std::abs(offsets[0] - calibrator.convert_raw_to_mV(2020)) < 0.7);
    QVERIFY(std::abs(offsets[1] - calibrator.convert_raw_to_mV(2100)) < 0.7);
    QVERIFY(std::abs(offsets[2] - calibrator.convert_raw_to_mV(1000)) < 0.7);
    QVERIFY(offsets[2] < 0 && offsets[1] > 0);
}

void tst_AbstractThresholdCalibrator::stopsOnceEveryChannelCrossed()
{
    FakeCalibrator calibrator;
    calibrator.channels = 2;
    calibrator.switchAt = {{0, 400}, {1, 410}};
    const QMap<int, double> offsets = calibrator.calibrateDac(382, 3658, 1);
    QCOMPARE(offsets.size(), 2);
    // The scan climbs from 382, so passing 410 takes about 30 writes; going through the whole
    // range would take over 3000.
    QVERIFY(calibrator.writes < 40);
}

void tst_AbstractThresholdCalibrator::ioFailureGivesNoOffsets()
{
    FakeCalibrator calibrator;
    calibrator.switchAt = {{0, 2500}};
    calibrator.failWriteAt = 2000;
    QVERIFY(calibrator.calibrateDac(1600, 2239, 1).isEmpty());
}

void tst_AbstractThresholdCalibrator::badRangeGivesNoOffsets()
{
    FakeCalibrator calibrator;
    QVERIFY(calibrator.calibrateDac(10, 5, 1).isEmpty());
    QVERIFY(calibrator.calibrateDac(5, 10, 0).isEmpty());
    // A reversed range or a step of 0 is refused before the first write, so the DAC is left
    // untouched.
    QCOMPARE(calibrator.writes, 0);
}

void tst_AbstractThresholdCalibrator::builderMapsAndOverwrites()
{
    const ReversedBuilder builder;
    // Channel 0 goes to chip 0 output 7, channel 7 to chip 0 output 0 and channel 8 to chip 1
    // output 7. QMap is ordered by key, which is why 16 comes after 7.
    const Ad5328Config config = builder.build({{0, 100}, {7, 107}, {8, 200}, {16, 300}});
    QCOMPARE(config.chips.keys(), (QList<int>{0, 1}));
    QCOMPARE(config.chips[0].enabled, quint8(1));
    QCOMPARE(config.chips[0].auxFlag, quint8(0));
    QCOMPARE(config.chips[0].codes.value(7), 100);
    // Channel 16 maps to chip 0 output 0, like channel 7, and comes later: it wins.
    QCOMPARE(config.chips[0].codes.value(0), 300);
    QCOMPARE(config.chips[1].codes, (QMap<int, int>{{7, 200}}));
    QVERIFY(builder.build({}).chips.isEmpty());
}

// No application object is created: the calls here are synchronous and need no event loop.
QTEST_APPLESS_MAIN(tst_AbstractThresholdCalibrator)
#include "tst_AbstractThresholdCalibrator.moc"
