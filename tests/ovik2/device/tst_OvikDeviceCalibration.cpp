/*
 * Runs the whole calibration of a simulated board and checks what it reports, what it leaves in
 * the registers and how it fails. startOvikCalibration() does its work before it returns, so the
 * signals are compared straight after the call, while the restoring of the settings comes later
 * from the event loop. A fault up to the end of the baseline measurements yields no result and a
 * finish with key -1; a fault in the DAC step still yields the baselines and a normal finish.
 */
#include "OvikBoardFixture.h"

#include "MessageCapture.h"
#include "QueuedCalls.h"

using namespace ovikfixture;

Q_DECLARE_METATYPE(SimulatedOvikBoard::Modules)

// The calibration of one board against the simulated one: baselines at both gains and the DAC
// search against comparators whose offsets the test knows.
class tst_OvikDeviceCalibration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void measuresBothGainsAndOffsets();
    void calibrationSettingsAreUndone();
    void failures_data();
    void failures();
    void dacStepFailures_data();
    void dacStepFailures();
};

void tst_OvikDeviceCalibration::initTestCase()
{
    // Lets QSignalSpy record the argument of calResultChanged.
    qRegisterMetaType<CalResult>();
}

void tst_OvikDeviceCalibration::measuresBothGainsAndOffsets()
{
    Board board;
    // Offsets of both signs and mostly fractional, so that a sign error or a search that starts
    // from zero and finds nothing cannot pass.
    const double offsets[16] = {-7.5, 3.2, 0.0, 12.4, -1.1, 5.5, -20.0, 8.8, 2.2, -3.3, 4.4, -5.5, 6.6, -0.7, 1.9, 9.9};
    for (int ch = 0; ch < 16; ++ch) {
        board.sim->setThresholdOffset(ch, offsets[ch]);
        // The gains use separate ranges, 300 to 450 and 1200 to 1800, and neighbouring channels
        // lie at least 10 apart. Against the tolerance of 0.5 a swapped gain or channel is
        // noticed.
        board.sim->setBaseline(0, ch, 300.0 + 10 * ch);
        board.sim->setBaseline(1, ch, 1200.0 + 40 * ch);
    }
    QVERIFY(board.connect());
    QVERIFY(board.deliver(ModularDeviceConfig(), 4));

    QSignalSpy results(board.device.get(), &OvikDevice::calResultChanged);
    QSignalSpy finished(board.device.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    board.device->startOvikCalibration(9);

    QCOMPARE(results.count(), 1);
    const CalResult r = results.at(0).at(0).value<CalResult>();
    QCOMPARE(r.index, board.index);
    QCOMPARE(r.nCh, quint32(16));
    QCOMPARE(r.temps.value(QStringLiteral("fpga")), 41.5);
    QCOMPARE(r.temps.value(QStringLiteral("board")), 33.0);
    QCOMPARE(r.baseline.size(), 16);
    QCOMPARE(r.baselineX4.size(), 16);
    QCOMPARE(r.thrOffsets.size(), 16);
    for (int ch = 0; ch < 16; ++ch) {
        QVERIFY2(qAbs(r.baseline.value(ch).mean - (300.0 + 10 * ch)) < 0.5, qPrintable(QString::number(ch)));
        QVERIFY2(qAbs(r.baselineX4.value(ch).mean - (1200.0 + 40 * ch)) < 0.5, qPrintable(QString::number(ch)));
        QCOMPARE(r.baseline.value(ch).auxCount, 1000);
        QVERIFY2(qAbs(r.thrOffsets.value(ch) - offsets[ch]) < 0.5,
                 qPrintable(QStringLiteral("ch %1: %2").arg(ch).arg(r.thrOffsets.value(ch))));
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<DeviceIndex>(), board.index);
    // The finish carries the key handed to startOvikCalibration(), 9, and not the key 4 of the
    // delivered configuration.
    QCOMPARE(finished.at(0).at(1).value<ConfigKey>(), ConfigKey(9));
    QVERIFY(log.contains(QStringLiteral("calibrateBaseline: ")));
    QVERIFY(log.contains(QStringLiteral("calibrateDac: ")));
    // The table of the x1 baselines, headed by the board's ident, must appear in the log exactly
    // once.
    QCOMPARE(log.count(QStringLiteral("Waveform BLC (") + board.device->getIdent() + QStringLiteral(")\n")
                       + r.baseline.toString()),
             1);
    // The board's own result is taken only when the dispatcher sends it back.
    QCOMPARE(board.device->calResult, CalResult());
}

void tst_OvikDeviceCalibration::calibrationSettingsAreUndone()
{
    Board board;
    QVERIFY(board.connect());
    QVERIFY(board.deliver(ModularDeviceConfig(), 4));
    const quint16 hitCoreWord = board.sim->reg(hitCoreReg());
    // If the word were zero already, finding the hit core zeroed during the calibration would
    // prove nothing.
    QVERIFY(hitCoreWord != 0);

    board.device->startOvikCalibration(1);
    // During the calibration the board went to gain x4 and a zeroed hit core.
    QVERIFY(board.sim->writesTo(gainReg()).contains(1));
    // On return the board still has the calibration's settings. Dropping the cache key marks the
    // cached configuration as no longer matching the registers, so that the following write is a
    // complete one.
    QCOMPARE(board.sim->reg(gainReg()), quint16(1));
    QCOMPARE(board.sim->reg(hitCoreReg()), quint16(0));
    QVERIFY(!board.device->configCacheKey.has_value());

    // The complete write that follows restores the configuration's settings.
    QTRY_COMPARE(board.device->configCacheKey, std::optional<ConfigKey>(4));
    QCOMPARE(board.sim->reg(gainReg()), quint16(0));
    QCOMPARE(board.sim->reg(hitCoreReg()), hitCoreWord);
    QCOMPARE(board.sim->gain(), 0);
}

void tst_OvikDeviceCalibration::failures_data()
{
    QTest::addColumn<SimulatedOvikBoard::Modules>("modules");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("fault");
    // Tells whether the calibration had got as far as writing to the board. A missing GPIO module
    // ends it before that and the cache stays; a GPIO write that fails already costs the cache.
    QTest::addColumn<bool>("cacheDropped");

    const B::Modules all = B::Modules(B::AllModules);
    QTest::newRow("not connected") << all << false << QString() << false;
    QTest::newRow("no GPIO module") << B::allBut(B::BoardGpio) << true << QString() << false;
    QTest::newRow("GPIO write fails") << all << true << QStringLiteral("gpio") << true;
    // The gain is written before the baseline module is needed, so the cache is gone here although
    // nothing was measured.
    QTest::newRow("no baseline module") << B::allBut(B::WaveBlc) << true << QString() << true;
    QTest::newRow("baseline x1 fails") << all << true << QStringLiteral("sample") << true;
    QTest::newRow("baseline x4 fails") << all << true << QStringLiteral("sample at x4") << true;
}

void tst_OvikDeviceCalibration::failures()
{
    QFETCH(SimulatedOvikBoard::Modules, modules);
    QFETCH(bool, connected);
    QFETCH(QString, fault);
    QFETCH(bool, cacheDropped);

    Board board(modules);
    if (connected) {
        QVERIFY(board.connect());
        QVERIFY(board.deliver(ModularDeviceConfig(), 4));
    }
    // Faults are armed after the delivery, which has to succeed for the cache to hold a key.
    if (fault == QLatin1String("gpio"))
        board.sim->failAddress(gainReg());
    else if (fault == QLatin1String("sample"))
        board.sim->failAddress(blcSampleReg());
    else if (fault == QLatin1String("sample at x4"))
        board.sim->setWriteHook(gainReg(), [&board](quint16 value) {
            if (value & 1)
                board.sim->failAddress(blcSampleReg());
        });

    QSignalSpy results(board.device.get(), &OvikDevice::calResultChanged);
    QSignalSpy finished(board.device.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    board.device->startOvikCalibration(3);

    QCOMPARE(results.count(), 0);
    QCOMPARE(log.count(QStringLiteral("Calibration failed")), 1);
    // A failed calibration still reports its end once. Key -1 in place of the 3 passed in tells
    // the receiver that it failed.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<DeviceIndex>(), board.index);
    QCOMPARE(finished.at(0).at(1).value<ConfigKey>(), ConfigKey(-1));
    // An unconnected board was given no configuration, so there is no key whose loss could be
    // checked.
    if (connected)
        QCOMPARE(board.device->configCacheKey.has_value(), !cacheDropped);
    // Nothing is written afterwards by the calibration itself.
    board.sim->clearJournal();
    QVERIFY(waitQueuedCalls(board.device.get())); // what the calibration left queued has run
    QVERIFY(board.sim->writesTo(softRunReg()).isEmpty());
}

void tst_OvikDeviceCalibration::dacStepFailures_data()
{
    QTest::addColumn<SimulatedOvikBoard::Modules>("modules");
    QTest::addColumn<bool>("hitCoreFails");
    // A module the board does not have skips the DAC step without an I/O warning; a register write
    // that fails is reported.
    QTest::addColumn<bool>("ioWarning");
    QTest::newRow("no DAC module") << B::allBut(B::Ad5328) << false << false;
    QTest::newRow("no hit core module") << B::allBut(B::HitCore) << false << false;
    QTest::newRow("hit core write fails") << B::Modules(B::AllModules) << true << true;
}

void tst_OvikDeviceCalibration::dacStepFailures()
{
    QFETCH(SimulatedOvikBoard::Modules, modules);
    QFETCH(bool, hitCoreFails);
    QFETCH(bool, ioWarning);

    Board board(modules);
    QVERIFY(board.connect());
    QVERIFY(board.deliver(ModularDeviceConfig(), 4));
    if (hitCoreFails)
        board.sim->failAddress(hitCoreReg());

    QSignalSpy results(board.device.get(), &OvikDevice::calResultChanged);
    QSignalSpy finished(board.device.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    board.device->startOvikCalibration(3);

    QCOMPARE(results.count(), 1);
    const CalResult r = results.at(0).at(0).value<CalResult>();
    QCOMPARE(r.baseline.size(), 16);
    QCOMPARE(r.baselineX4.size(), 16);
    // The measured baselines are kept, and an empty offset map shows that the DAC step brought no
    // result.
    QVERIFY(r.thrOffsets.isEmpty());
    QCOMPARE(log.count(QStringLiteral("calibrateDac I/O error")), ioWarning ? 1 : 0);
    QVERIFY(!log.contains(QStringLiteral("calibrateDac: ")));
    // The calibration counts as done, so the finish carries the key passed in, 3, and not -1.
    QCOMPARE(finished.at(0).at(1).value<ConfigKey>(), ConfigKey(3));
}

QTEST_MAIN(tst_OvikDeviceCalibration)
#include "tst_OvikDeviceCalibration.moc"
