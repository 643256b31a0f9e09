/*
 * Runs an OvikDevice against a simulated board and judges it by the register traffic, signals and
 * log lines it produces. A test builds a Board with a chosen module set, connects it, often
 * delivers a configuration under a key, clears the journal and then makes the call under test, so
 * that the journal holds that call's traffic alone. Some effects come at once and others from the
 * event loop: the latter are awaited with QTRY_COMPARE, while waitQueuedCalls lets queued work run
 * before a test claims that nothing happened. Faults are injected by register address, after the
 * steps that have to succeed.
 */
#include "OvikBoardFixture.h"

#include "MessageCapture.h"
#include "QueuedCalls.h"

#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>

#include <QElapsedTimer>

using namespace ovikfixture;

// Needed for the module set to travel as a QTest data column and come back through QFETCH.
Q_DECLARE_METATYPE(SimulatedOvikBoard::Modules)

class tst_OvikDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectionSequence_data();
    void connectionSequence();
    void adcSetUpInsideDeserializerReset();
    void calibratorFollowsModules();
    void softReset();
    void softResetDisconnected();
    void writeConfigWrapper_data();
    void writeConfigWrapper();
    void writeWithPauseDrained_data();
    void writeWithPauseDrained();
    void writeWithPauseTimeout_data();
    void writeWithPauseTimeout();
    void writeWithPauseWithoutTrigger();
    void writeWithPauseDisconnected();
    void calResultOtherBoardIgnored();
    void calResultAppliedOnceOnly();
    void constraintsWithoutCalibration();
    void constraintsApplyCalibration_data();
    void constraintsApplyCalibration();
    void constraintsWithoutDacModule();
    void statusCarriesRunStatistic();
    void preRunResetPresetsEventNumber();
};

void tst_OvikDevice::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so these types must be known to the
    // meta-type system before the first spy on a signal that carries them.
    qRegisterMetaType<TtlIoConfig>();
    qRegisterMetaType<CalResult>();
}

void tst_OvikDevice::connectionSequence_data()
{
    QTest::addColumn<SimulatedOvikBoard::Modules>("modules");
    QTest::addColumn<int>("adcBits");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<int>("maxSamples"); // -1: no deviceInfoUpdated
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("ttl");

    const B::Modules all = B::Modules(B::AllModules);
    QTest::newRow("all modules") << all << 12 << 2048 << 2046 << false << true;
    // The expected values agree with taking 2 off the buffer and rounding down to a multiple of 3:
    // 2003 gives 2001, whereas 2002 gives 2000 and so 1998.
    QTest::newRow("buffer 2003") << all << 12 << 2003 << 2001 << false << true;
    QTest::newRow("buffer 2002") << all << 12 << 2002 << 1998 << false << true;
    // Taking 2 off here would go below zero; the expected size stops at 0 and is still announced,
    // without a warning.
    QTest::newRow("buffer 1") << all << 12 << 1 << 0 << false << true;
    QTest::newRow("8 bits") << all << 8 << 2048 << 2046 << false << true;
    QTest::newRow("16 bits") << all << 16 << 2048 << 2046 << false << true;
    // 8 and 16 bits are the accepted ends of the range, so 7 and 17 probe the first values outside
    // it. Such parameters cost the device info but not the connection.
    QTest::newRow("7 bits invalid") << all << 7 << 2048 << -1 << true << true;
    QTest::newRow("17 bits invalid") << all << 17 << 2048 << -1 << true << true;
    QTest::newRow("buffer 0 invalid") << all << 12 << 0 << -1 << true << true;
    // A missing recorder is a legal board variant: no device info, but no warning either, unlike
    // the rows with invalid parameters.
    QTest::newRow("no wave recorder") << B::allBut(B::WaveRec) << 12 << 2048 << -1 << false << true;
    QTest::newRow("no TTL block") << B::allBut(B::TtlIo) << 12 << 2048 << 2046 << false << false;
}

void tst_OvikDevice::connectionSequence()
{
    QFETCH(SimulatedOvikBoard::Modules, modules);
    QFETCH(int, adcBits);
    QFETCH(int, buffer);
    QFETCH(int, maxSamples);
    QFETCH(bool, warning);
    QFETCH(bool, ttl);

    Board board(modules);
    AdcBuildParams params = board.sim->adcBuildParams();
    params.adcBits = quint8(adcBits);
    params.adcLanes = 3;
    params.maxWindowSize = buffer;
    // The build parameters and TTL words have to be in the simulator before connect(), since the
    // connection sequence is what reads them.
    board.sim->setAdcBuildParams(params);
    board.sim->setTtlStartup({0x0101, 0x0202, 0x0303});

    // The spies and the log capture must exist before connect(), because the signals and warnings
    // checked below are raised while it runs.
    QSignalSpy info(board.device.get(), &OvikDevice::deviceInfoUpdated);
    QSignalSpy ttlSpy(board.device.get(), &OvikDevice::ttlIoStartupCfg);
    MessageCapture log;
    QVERIFY(board.connect());

    QCOMPARE(info.count(), maxSamples < 0 ? 0 : 1);
    if (maxSamples >= 0) {
        QCOMPARE(info.at(0).at(0).value<DeviceIndex>(), board.index);
        QCOMPARE(info.at(0).at(1).toInt(), maxSamples);
    }
    QCOMPARE(log.count(QStringLiteral("Invalid AdcBuildParams")), warning ? 1 : 0);
    QCOMPARE(ttlSpy.count(), ttl ? 1 : 0);
    if (ttl) {
        const TtlIoConfig cfg = ttlSpy.at(0).at(0).value<TtlIoConfig>();
        // One entry per startup word, in the order the simulator was given them; the first and
        // last values would expose a reversed list.
        QCOMPARE(cfg.regs.size(), 3);
        QCOMPARE(cfg.regs.at(0).value, quint16(0x0101));
        QCOMPARE(cfg.regs.at(2).value, quint16(0x0303));
    }
    // The ADC module is handed the lane count of the build parameters whenever they are present.
    const auto adc = board.device->getAdcSpiModule().dynamicCast<AdcSpiLtm9011Module>();
    QVERIFY(adc);
    // Rows with rejected parameters, such as 7 bits, expect 3 lanes as well. Without the wave
    // recorder there is nothing to read and the module stays at 2.
    QCOMPARE(adc->laneCount(), (modules & B::WaveRec) ? 3 : 2);
}

void tst_OvikDevice::adcSetUpInsideDeserializerReset()
{
    const quint16 spiData = quint16(B::wordBase(B::AdcSpiAddr) + AdcSpiLtm9011Module::REG_SPI_DATA);
    // The second pass leaves the deserializer out: the ADC must then be set up all the same, with
    // no write to the missing module's register.
    for (const bool withDeser : {true, false}) {
        Board board(withDeser ? B::Modules(B::AllModules) : B::allBut(B::Deser));
        QVERIFY(board.connect());
        // Condenses the journal into a sequence of phases. Consecutive SPI data writes collapse
        // into one "adc", so their number does not matter, but an ADC write before "deser 1" or
        // after "deser 0" adds a further entry and fails the comparison.
        QStringList order;
        for (const SimulatedBoard::JournalOp &op : journalOps(*board.sim)) {
            if (op.mode != tarnu::OpMode::Write)
                continue;
            if (op.addr == deserReg())
                order << QStringLiteral("deser %1").arg(op.data);
            else if (op.addr == spiData && (order.isEmpty() || order.last() != QLatin1String("adc")))
                order << QStringLiteral("adc");
        }
        if (withDeser)
            QCOMPARE(order, (QStringList{"deser 1", "adc", "deser 0"}));
        else
            QCOMPARE(order, QStringList{"adc"});
    }
}

// The calibrator's module pointers are filled from what the connection finds. A module the board
// lacks must leave a null pointer, which is why both variants are built from scratch.
void tst_OvikDevice::calibratorFollowsModules()
{
    {
        Board board;
        QVERIFY(board.connect());
        QVERIFY(board.device->calibrator->ad5328);
        QVERIFY(board.device->calibrator->hitCore);
    }
    {
        Board board(B::allBut(B::Ad5328 | B::HitCore));
        QVERIFY(board.connect());
        QVERIFY(!board.device->calibrator->ad5328);
        QVERIFY(!board.device->calibrator->hitCore);
    }
}

void tst_OvikDevice::softReset()
{
    Board board;
    QVERIFY(board.connect());
    // Delivering a configuration fills the cache, so that the checks below show softReset()
    // dropping it and not merely a cache that was empty from the start.
    QVERIFY(board.deliver(ModularDeviceConfig(), 3));
    board.sim->clearJournal();

    QVERIFY(board.device->softReset());
    QVERIFY(!board.device->configCacheKey.has_value());
    QVERIFY(!board.device->configCacheValid);
    const QList<SimulatedBoard::JournalEntry> journal = board.sim->journal();
    // Both control writes, 1 and then 0, must share one journal entry. The simulator counts the
    // pair as a single reset.
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.at(0).ops.size(), 2);
    QCOMPARE(journal.at(0).ops.at(0).addr, OvikDevice::REG_CONTROL);
    QCOMPARE(journal.at(0).ops.at(0).data, quint16(1));
    QCOMPARE(journal.at(0).ops.at(1).addr, OvikDevice::REG_CONTROL);
    QCOMPARE(journal.at(0).ops.at(1).data, quint16(0));
    QCOMPARE(board.sim->softResetCount(), 1);

    // A failing register access is reported.
    board.sim->failAddress(OvikDevice::REG_CONTROL);
    QVERIFY(!board.device->softReset());
}

// Without connect() the call has to report failure and leave the board untouched.
void tst_OvikDevice::softResetDisconnected()
{
    Board board;
    QVERIFY(!board.device->softReset());
    QVERIFY(board.sim->journal().isEmpty());
}

void tst_OvikDevice::writeConfigWrapper_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("failSoftRun");
    QTest::addColumn<bool>("failFramework");
    QTest::addColumn<bool>("ok");
    // Values the simulator recorded at the soft run register. A write that fails is not recorded,
    // hence the empty lists in the soft run rows.
    QTest::addColumn<QVector<quint16>>("softRunWrites");

    using W = QVector<quint16>;
    QTest::newRow("stopped") << false << false << false << true << W{0};
    // The result covers both parts: a failed soft run write makes writeConfig() return false even
    // though the framework's part goes through.
    QTest::newRow("stopped, soft run fails") << false << true << false << false << W{};
    QTest::newRow("stopped, framework write fails") << false << false << true << false << W{0};
    QTest::newRow("running") << true << false << false << true << W{1};
    QTest::newRow("running, soft run fails") << true << true << false << false << W{};
    QTest::newRow("running, framework write fails") << true << false << true << false << W{1};
}

void tst_OvikDevice::writeConfigWrapper()
{
    QFETCH(bool, run);
    QFETCH(bool, failSoftRun);
    QFETCH(bool, failFramework);
    QFETCH(bool, ok);
    QFETCH(QVector<quint16>, softRunWrites);

    Board board;
    QVERIFY(board.connect());
    board.sim->clearJournal();
    board.device->dropConfigCache();
    // The configuration is set directly instead of being delivered, so the derived blocks have to
    // be brought into line by hand before writing.
    board.device->config.run = run;
    board.device->enforceConfigConstraints(&board.device->config);
    if (failSoftRun)
        board.sim->failAddress(softRunReg());
    if (failFramework)
        board.sim->failAddress(blcCommonReg());

    QCOMPARE(board.device->writeConfig(), ok);
    QCOMPARE(board.sim->writesTo(softRunReg()), softRunWrites);
    // The framework's write is made whatever the soft run did.
    QVERIFY(touched(*board.sim, blcCommonReg()));
    // An address set to fail still counts as touched. Both registers are reached in each row, so
    // neither fault keeps the trigger mask from being written.
    QVERIFY(touched(*board.sim, trigMaskReg()));
    // When the soft run write fails, the board keeps the state it had, which is off after
    // connecting.
    QCOMPARE(board.sim->softRun(), run && !failSoftRun);
}

void tst_OvikDevice::writeWithPauseDrained_data()
{
    QTest::addColumn<int>("queue");
    QTest::addColumn<bool>("run");
    QTest::newRow("empty, stopped") << 0x0000 << false;
    // 0x0010 counts as drained while 0x0003 in the timeout test does not, so bits above the low
    // ones must be masked off before the queue is judged empty.
    QTest::newRow("upper bits only, stopped") << 0x0010 << false;
    QTest::newRow("empty, running") << 0x0000 << true;
}

void tst_OvikDevice::writeWithPauseDrained()
{
    QFETCH(int, queue);
    QFETCH(bool, run);
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    entry.run = run;
    QVERIFY(board.deliver(entry, 1));
    // Set after the delivery, so that the queue value bears on the pause under test and not on the
    // preparation.
    board.sim->setTrigQueue(quint16(queue));
    board.sim->clearJournal();

    MessageCapture log;
    board.device->writeConfigWithPause();
    // Soft run off at once; the configuration follows from the event loop.
    QCOMPARE(board.sim->writesTo(softRunReg()), QVector<quint16>{0});
    QVERIFY(!board.sim->softRun());
    // Waits for the number of writes and not for a value: on a stopped board the second write is 0
    // again and could not be told from the first.
    QTRY_COMPARE(board.sim->writesTo(softRunReg()).size(), 2);
    QCOMPARE(board.sim->writesTo(softRunReg()).last(), quint16(run ? 1 : 0));
    QCOMPARE(board.sim->softRun(), run);
    QVERIFY(!log.contains(QStringLiteral("waitEndOfRun timeout")));
}

void tst_OvikDevice::writeWithPauseTimeout_data()
{
    QTest::addColumn<bool>("run");
    QTest::newRow("stopped board stays stopped") << false;
    QTest::newRow("running board is switched on again") << true;
}

void tst_OvikDevice::writeWithPauseTimeout()
{
    QFETCH(bool, run);
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    entry.run = run;
    // Delivered before the queue is filled, so the board is really in the run state of the row
    // when the pause begins.
    QVERIFY(board.deliver(entry, 1));
    QCOMPARE(board.sim->softRun(), run);
    board.sim->setTrigQueue(0x0003);

    MessageCapture log;
    QElapsedTimer clock;
    clock.start();
    board.device->writeConfigWithPause();
    // The wait happens inside the call. With the queue stuck at 3 it must last the full
    // WAIT_END_OF_RUN_MS before giving up.
    QVERIFY(clock.elapsed() >= OvikDevice::WAIT_END_OF_RUN_MS);
    // The queue value is logged once for the whole wait, not once per poll.
    QCOMPARE(log.count(QStringLiteral("regRead(REG_TRIG_QUEUE): 0003")), 1);
    QCOMPARE(log.count(QStringLiteral("waitEndOfRun timeout")), 1);
    QCOMPARE(log.contains(QStringLiteral("soft run switched on again")), run);
    // No sync is asked for; a running board runs on.
    board.sim->clearJournal();
    QVERIFY(waitQueuedCalls(board.device.get())); // a sync would have been queued by now
    QVERIFY(board.sim->writesTo(softRunReg()).isEmpty());
    QCOMPARE(board.sim->softRun(), run);
    // The key of the delivered configuration survives the timeout: the pause was abandoned before
    // anything else was written, so the cache still describes the board.
    QCOMPARE(board.device->configCacheKey, std::optional<ConfigKey>(1));
}

void tst_OvikDevice::writeWithPauseWithoutTrigger()
{
    Board board(B::allBut(B::TrigCtrl));
    QVERIFY(board.connect());
    MessageCapture log;
    QElapsedTimer clock;
    clock.start();
    board.device->writeConfigWithPause();
    // With no trigger module there is no queue to poll, so the wait fails at once instead of using
    // up its time. It is reported with the same timeout message, but without a queue value.
    QVERIFY(clock.elapsed() < OvikDevice::WAIT_END_OF_RUN_MS);
    QCOMPARE(log.count(QStringLiteral("waitEndOfRun timeout")), 1);
    QVERIFY(!log.contains(QStringLiteral("regRead(REG_TRIG_QUEUE)")));
}

// On an unconnected board the call has to be a silent no-op: no register access and no timeout
// warning.
void tst_OvikDevice::writeWithPauseDisconnected()
{
    Board board;
    MessageCapture log;
    board.device->writeConfigWithPause();
    QVERIFY(board.sim->journal().isEmpty());
    QVERIFY(log.messages(QtWarningMsg).isEmpty());
}

namespace {

// Builds a result with a different mean per channel and gain: channel 3 gets 253.4 at x1 and
// 1012.6 at x4. The .6 matters, since truncating and rounding then give different offsets.
// Threshold offsets rise by 0.5 mV per channel, and a shift yields a result that compares unequal.
CalResult makeResult(const DeviceIndex &index, double shift = 0.0)
{
    CalResult r;
    r.index = index;
    r.nCh = 16;
    for (int ch = 0; ch < 16; ++ch) {
        BaselineStats s;
        s.auxCount = 1000;
        s.mean = 250.4 + ch + shift;
        s.rms = 1.5;
        r.baseline.insert(ch, s);
        s.mean = 1000.6 + 4 * ch + shift;
        r.baselineX4.insert(ch, s);
        r.thrOffsets.insert(ch, 0.5 * ch);
    }
    return r;
}

} // namespace

void tst_OvikDevice::calResultOtherBoardIgnored()
{
    Board board;
    QVERIFY(board.connect());
    QVERIFY(board.deliver(ModularDeviceConfig(), 1));
    board.sim->clearJournal();

    // Neither index is this board's. The same kind of result with the board's own index is
    // accepted in the next test, so the index alone decides here.
    board.device->setCalResult(7, makeResult(DeviceIndex(0xD3, 0x2B)));
    board.device->setCalResult(7, makeResult(DeviceIndex(0xD0, 0x2A)));
    QVERIFY(waitQueuedCalls(board.device.get())); // a sync would have been queued by now
    QCOMPARE(board.device->calResult, CalResult());
    QVERIFY(board.sim->journal().isEmpty());
}

void tst_OvikDevice::calResultAppliedOnceOnly()
{
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    entry.run = true;
    QVERIFY(board.deliver(entry, 1));
    board.sim->clearJournal();

    const CalResult result = makeResult(board.index);
    board.device->setCalResult(2, result);
    // The result is stored within the call; the registers follow later from the event loop.
    QCOMPARE(board.device->calResult, result);
    // Channel 3 has mean 253.4, which is cut to 253 and negated; as an unsigned word that is
    // 65283.
    QTRY_COMPARE(board.sim->reg(blcOffsetReg(3)), quint16(-253));
    // The board was running, so the new offsets are written inside a pause: soft run off, then on
    // again.
    QCOMPARE(board.sim->writesTo(softRunReg()), (QVector<quint16>{0, 1}));

    // The dispatcher sends every stored result again at each commit: a running board is not paused.
    board.sim->clearJournal();
    board.device->setCalResult(3, result);
    // A new key and a separate copy with equal content: the repeat must be recognised by value,
    // not by key or identity.
    board.device->setCalResult(4, CalResult(result));
    QVERIFY(waitQueuedCalls(board.device.get())); // a sync would have been queued by now
    QVERIFY(board.sim->journal().isEmpty());
    QVERIFY(board.sim->softRun());

    // A changed result is applied.
    board.device->setCalResult(5, makeResult(board.index, 10.0));
    // The shift of 10 turns the mean into 263.4 and so the offset into -263.
    QTRY_COMPARE(board.sim->reg(blcOffsetReg(3)), quint16(-263));
}

void tst_OvikDevice::constraintsWithoutCalibration()
{
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig cfg;
    cfg.ovikCoreConfig.blc.baselineOffset = 99;
    cfg.ovikCoreConfig.thresholds = {{0, 0}, {1, -100}, {12, 100}};
    cfg.ovikCoreConfig.trigEn = {{2, false}};
    WaveBlcChannelConfig ch5;
    ch5.baselineOffset = 77;
    ch5.auxWord1 = 5;
    cfg.waveBlcConfig.channels.insert(5, ch5);
    cfg.tdcCoreConfig.auxByte6 = 42; // stale: the derivation overwrites the whole block

    board.device->enforceConfigConstraints(&cfg);

    QCOMPARE(cfg.ovikCoreConfig.blc.baselineOffset, quint16(0));
    // Without a calibration no channel entries are added, and the one the user made is kept as it
    // was.
    QCOMPARE(cfg.waveBlcConfig.channels.size(), 1);
    QCOMPARE(cfg.waveBlcConfig.channels.value(5), ch5);
    // Sixteen channels give 0xFFFF; switching off channel 2 clears bit 2 (0x0004) and leaves
    // 0xFFFB.
    QCOMPARE(cfg.trigCtrlStatConfig.chTrigEnMask, quint64(0xFFFB));
    QCOMPARE(cfg.tdcCoreConfig.auxByte6, TdcCoreConfig().auxByte6);
    QCOMPARE(cfg.tdcCoreConfig.latency, cfg.ovikCoreConfig.latency);
    QCOMPARE(cfg.boardGpioConfig.value(0).auxFlag1, quint8(0));
    // Every channel gets a code; missing thresholds count as 0 mV.
    QCOMPARE(cfg.ovikCoreConfig.thresholds.size(), 16);
    // The code is mV / 1281.176 * 4095 + 1920, cut to an integer: -100 mV gives 1600.37 and so
    // 1600, and 100 mV gives 2239.63 and so 2239. Outputs do not follow channel order: channel 0
    // sits on output 3 and channel 3 on output 0.
    const Ad5328Config dac = cfg.ad5328Configs.value(0);
    QCOMPARE(dac.chips.size(), 2);
    QCOMPARE(dac.chips[0].codes.value(3), 1920); // channel 0
    QCOMPARE(dac.chips[0].codes.value(2), 1600); // channel 1
    QCOMPARE(dac.chips[1].codes.value(7), 2239); // channel 12
    QCOMPARE(dac.chips[0].codes.value(0), 1920); // channel 3
}

void tst_OvikDevice::constraintsApplyCalibration_data()
{
    QTest::addColumn<bool>("gain4");
    QTest::newRow("gain x1") << false;
    QTest::newRow("gain x4") << true;
}

void tst_OvikDevice::constraintsApplyCalibration()
{
    QFETCH(bool, gain4);
    Board board;
    QVERIFY(board.connect());
    CalResult result = makeResult(board.index);
    // Removed at both gains, so that channel 7 lacks a measurement in whichever row runs.
    result.baseline.channels.remove(7);
    result.baselineX4.channels.remove(7);
    // Assigned directly and not through setCalResult(), which would also queue a write to the
    // board; the derivation alone is under test.
    board.device->calResult = result;

    ModularDeviceConfig cfg;
    cfg.ovikCoreConfig.setGain(gain4 ? OvikCoreConfig::Gain4 : OvikCoreConfig::Gain1);
    // A marker value: finding 33 in a channel entry proves that the entry was copied from the
    // common record.
    cfg.waveBlcConfig.common.auxWord1 = 33;
    WaveBlcChannelConfig ch7;
    ch7.baselineOffset = 7;
    cfg.waveBlcConfig.channels.insert(7, ch7);
    cfg.ovikCoreConfig.thresholds = {{4, 10}};
    board.device->enforceConfigConstraints(&cfg);

    const MultichannelBaselineStats &stats = gain4 ? result.baselineX4 : result.baseline;
    for (int ch = 0; ch < 16; ++ch) {
        const WaveBlcChannelConfig entry = cfg.waveBlcConfig.channels.value(ch);
        if (ch == 7) {
            QCOMPARE(entry, ch7); // no measured baseline: kept
            continue;
        }
        // The mean is cut towards zero, negated and kept as a 16-bit pattern. Channel 2 at gain
        // x4: 1008.6 becomes 1008, then -1008, stored as 64528.
        QCOMPARE(entry.baselineOffset, quint16(qint16(-qint32(stats.value(ch).mean))));
        QCOMPARE(entry.auxWord1, quint16(33)); // started from the common record
    }
    QCOMPARE(cfg.boardGpioConfig.value(0).auxFlag1, quint8(gain4 ? 1 : 0));
    // Offsets move the codes: channel 4 (chip 0 output 4) at 10 mV + 2 mV, channel 15 at 7.5 mV.
    const Ad5328Config dac = cfg.ad5328Configs.value(0);
    // 12 mV comes to 1958.36 and so code 1958; the 7.5 mV of channel 15, which has no threshold of
    // its own, come to 1943.97 and so 1943.
    QCOMPARE(dac.chips[0].codes.value(4), int((10.0 + 2.0) / 1281.1764705882354 * 4095.0 + 1920.0));
    QCOMPARE(dac.chips[1].codes.value(4), int(7.5 / 1281.1764705882354 * 4095.0 + 1920.0));
    // The stored result is read, never changed.
    QCOMPARE(board.device->calResult, result);
}

void tst_OvikDevice::constraintsWithoutDacModule()
{
    Board board(B::allBut(B::Ad5328));
    QVERIFY(board.connect());
    ModularDeviceConfig cfg;
    board.device->enforceConfigConstraints(&cfg);
    QVERIFY(cfg.ad5328Configs.isEmpty());
    // The filling up to 16 thresholds belongs to the DAC derivation, so without the module the map
    // stays empty too.
    QVERIFY(cfg.ovikCoreConfig.thresholds.isEmpty());
}

void tst_OvikDevice::statusCarriesRunStatistic()
{
    Board board;
    QVERIFY(board.connect());
    board.sim->setBlockedEvents(7);
    board.sim->setRunFinished(true);
    board.sim->setEventCounter(55);
    QSignalSpy spy(board.device.get(), &QtVuskDevice::statusUpdated);
    QVERIFY(board.device->readStatus());
    QCOMPARE(spy.count(), 1);
    const ModularDeviceStatus status = spy.at(0).at(0).value<ModularDeviceStatus>();
    QCOMPARE(status.index, board.index);
    QVERIFY(status.runStatistic.has_value());
    QCOMPARE(status.runStatistic->getCounter(RunStatistic::BlockedEvents), quint64(7));
    QVERIFY(status.isRunFinished());
    QVERIFY(status.evNumStatus.has_value());
    QCOMPARE(status.evNumStatus->evNum, quint64(55));
    QVERIFY(status.tdcCoreStatus.has_value());
    QCOMPARE(status.tdcCoreStatus->hptdcStatus.size(), 2);

    // One unreadable block spoils the whole status: readStatus() returns false and no partly
    // filled status is published. The spy is emptied first so that the earlier signal is not
    // counted.
    board.sim->failAddress(quint16(B::wordBase(B::RunStatAddr)));
    spy.clear();
    QVERIFY(!board.device->readStatus());
    QCOMPARE(spy.count(), 0);
}

void tst_OvikDevice::preRunResetPresetsEventNumber()
{
    Board board;
    QVERIFY(board.connect());
    board.device->preRunReset(QVariant(1234), RcRunId(QStringLiteral("A"), 1));
    QCOMPARE(board.sim->eventCounter(), quint32(1234));
    // An invalid QVariant means no preset. The counter still holds 1234, so a reset to zero would
    // show up.
    board.device->preRunReset(QVariant(), RcRunId());
    QCOMPARE(board.sim->eventCounter(), quint32(1234));
}

QTEST_MAIN(tst_OvikDevice)
#include "tst_OvikDevice.moc"
