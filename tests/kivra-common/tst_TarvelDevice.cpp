// The board object of the 64-channel digitizer against a simulated board: the write sequence read
// from the board's journal (soft run around the write, baseline offsets, test pattern, the LEMO
// multiplexer and the preamplifier DAC), the status
// throttle, the one-wire sensors, a lost board, the calibration and the offset and reset rules.

#include "ConnectionAttempts.h"
#include "MessageCapture.h"
#include "SimulatedUnitFixture.h"
#include "TarvelDevice.h"

#include <qem-daq/device/modules/Ad5622Module.h>
#include <qem-daq/device/modules/AdcLemoMuxModule.h>
#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include <lib-common/Globals.h>

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using B = SimulatedKivraBoard;

// The helpers from here on give an address as the journal records it: the word base of the block
// plus the register's offset in it. The sum is an int, hence the cast back to 16 bits.
quint16 softRunReg()
{
    return quint16(B::wordBase(B::TrigCtrlAddr) + TrigCtrlStatModule::REG_CTRL);
}
quint16 spiAddrReg()
{
    return quint16(B::wordBase(B::AdcSpiAddr) + AdcSpiLtm9011Module::REG_SPI_ADDR);
}
quint16 lemoReg(quint16 offset)
{
    return quint16(B::wordBase(B::LemoMuxAddr) + offset);
}
quint16 preampReg(quint16 offset)
{
    return quint16(B::wordBase(B::Ad5622Addr) + offset);
}
// The offsets lie one register per channel, from a start that is computed from the channel count.
// Channel 63 is therefore 63 words after channel 0.
quint16 offsetReg(int ch)
{
    return quint16(B::wordBase(B::WaveBlcAddr) + WaveBlcModule::adcOffsetsOffset(B::Channels) + ch);
}

// Flattens the journal into its write operations in the order they were made. One entry can hold
// several operations, and writeSequence() relies on first() and last() being the first and last
// write since the journal was cleared.
QVector<SimulatedBoard::JournalOp> writes(const SimulatedBoard &board)
{
    QVector<SimulatedBoard::JournalOp> ops;
    for (const SimulatedBoard::JournalEntry &entry : board.journal())
        for (const SimulatedBoard::JournalOp &op : entry.ops)
            if (op.mode == tarnu::OpMode::Write)
                ops << op;
    return ops;
}

// Recognises a pattern write by the value put into the SPI address register, the one that selects
// the high part of the pattern. Callers ask only whether the count is zero, so it need not equal
// the number of patterns sent.
int patternWrites(const SimulatedBoard &board)
{
    int count = 0;
    for (quint16 value : board.writesTo(spiAddrReg()))
        if (value == AdcSpiLtm9011Module::ADC_TEST_PATTERN_HIGH)
            ++count;
    return count;
}

using MeanMap = QMap<int, double>;

// Fills in the mean alone, the one field the offset tests give a value; the others keep their
// defaults.
BaselineStats mean(double value)
{
    BaselineStats stats;
    stats.mean = value;
    return stats;
}

// Pairs the device under test with a simulated board of the same kind. Tests hold it as a local,
// so it is destroyed before cleanup() empties the registry.
struct Board : SimulatedUnitFixture<TarvelDevice, SimulatedKivraBoard>
{
    explicit Board(const DeviceIndex &boardIndex = DeviceIndex(0x89, 0x31))
        : SimulatedUnitFixture(new SimulatedKivraBoard(boardIndex))
    {
    }
};

} // namespace

class TestTarvelDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writeSequence_data();
    void writeSequence();
    void calibratedOffsetsReachTheBoard();
    void lemoMuxAndPreamplifierReachTheBoard();
    void preamplifierOutOfRangeIsRefused();
    void connectionWithoutConfigurationWritesNothing();
    void statusIsThrottled();
    void oneWireTemperaturesAndConfigKeyReachTheStatus();
    void lostBoardIsReportedAtOnceAndOnce();
    void calibrationMeasuresEveryChannel();
    void calibrationThatCannotRunReportsMinusOne();
    void calibrationFailureLineIsTheCommonText();
    void baselineOffsets_data();
    void baselineOffsets();
    void needReset_data();
    void needReset();
};

// The flag is shared by the whole process and set by writeSequence(). A failed check returns from
// a test early, so the flag is put back here and in cleanup() rather than at the end of the test.
void TestTarvelDevice::init()
{
    Globals::instance().editAnyState = false;
}

void TestTarvelDevice::cleanup()
{
    Globals::instance().editAnyState = false;
    // The registry is a singleton too, and boards left in it would carry over into the next test.
    SimulatedBoardRegistry::instance().clear();
}

void TestTarvelDevice::writeSequence_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("editAnyState");
    QTest::addColumn<bool>("patternEn");
    QTest::addColumn<int>("pattern");
    QTest::addColumn<bool>("patternWritten");
    // A pattern is asked for here and still not written: in these rows it goes out exactly when
    // editAnyState is set, whatever run and patternEn say.
    QTest::newRow("stopped") << false << false << true << 0x1234 << false;
    QTest::newRow("running") << true << false << false << 0 << false;
    QTest::newRow("edit any state, pattern on") << false << true << true << 0x1234 << true;
    // The cache is invalid at the first write: the pattern goes out although it equals the cache's.
    QTest::newRow("edit any state, pattern off") << false << true << false << 0 << true;
    QTest::newRow("edit any state, running") << true << true << true << 0x0ABC << true;
}

void TestTarvelDevice::writeSequence()
{
    QFETCH(bool, run);
    QFETCH(bool, editAnyState);
    QFETCH(bool, patternEn);
    QFETCH(int, pattern);
    QFETCH(bool, patternWritten);
    Globals::instance().editAnyState = editAnyState;
    Board board;
    QVERIFY(board.connect());
    // Drops what the connection itself put into the journal, so that ops.first() below is the
    // first write of the delivered configuration.
    board.sim->clearJournal();

    ModularDeviceConfig entry;
    entry.run = run;
    entry.adcPatternEn = patternEn;
    entry.adcPattern = quint16(pattern);
    // The second argument is the configuration key, which the device later reports in its status.
    // Deliveries in one test use rising keys.
    QVERIFY(board.deliver(entry, 1));

    const QVector<SimulatedBoard::JournalOp> ops = writes(*board.sim);
    QVERIFY(!ops.isEmpty());
    const QVector<quint16> softRun = board.sim->writesTo(softRunReg());
    if (run) {
        // Soft run stays on through the write and is switched on at its end.
        QCOMPARE(ops.last().addr, softRunReg());
        QCOMPARE(ops.last().data, quint16(TrigCtrlStatModule::CTRL_SOFT_RUN));
        QVERIFY(!softRun.contains(0));
    } else {
        // Soft run off before anything else is written, and it stays off.
        QCOMPARE(ops.first().addr, softRunReg());
        QCOMPARE(ops.first().data, quint16(0));
        QVERIFY(!softRun.contains(TrigCtrlStatModule::CTRL_SOFT_RUN));
    }
    // Compared as two booleans, so a pattern written where none is expected fails as well as a
    // missing one.
    QCOMPARE(patternWrites(*board.sim) > 0, patternWritten);
    if (patternWritten) {
        QCOMPARE(board.sim->adcTestPattern(), quint16(pattern));
        QCOMPARE(board.sim->adcTestPatternEnabled(), patternEn);
    }

    // The same pattern again with a valid cache is not written again.
    board.sim->clearJournal();
    ModularDeviceConfig next = entry;
    next.waveRecConfig.win = 100; // some other change, so that there is a write at all
    next.ovikCoreConfig.latency = 20;
    QVERIFY(board.deliver(next, 2));
    QCOMPARE(patternWrites(*board.sim), 0);
}

void TestTarvelDevice::calibratedOffsetsReachTheBoard()
{
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    entry.calResult.index = board.index;
    entry.calResult.nCh = 64;
    entry.calResult.baseline.insert(0, mean(100.7));
    entry.calResult.baseline.insert(5, mean(-3.2));
    entry.calResult.baseline.insert(63, mean(512.0));
    QVERIFY(board.deliver(entry, 1));
    // The vector reaches up to the highest calibrated channel: 63 + 1 = 64 entries, though only
    // three channels have a mean.
    QCOMPARE(board.device->config.adcBaselineOffsets.size(), 64);
    // The offset is the negated mean with its fraction dropped: 100.7 gives -100. The register
    // holds it as 65436, so it is read back through a signed 16-bit type.
    QCOMPARE(qint16(board.sim->reg(offsetReg(0))), qint16(-100));
    QCOMPARE(qint16(board.sim->reg(offsetReg(5))), qint16(3));
    QCOMPARE(qint16(board.sim->reg(offsetReg(63))), qint16(-512));
    // Channel 1 lies between calibrated channels without a mean of its own, and gets offset 0.
    QCOMPARE(board.sim->reg(offsetReg(1)), quint16(0));

    // A configuration without a calibration result clears them on the board.
    QVERIFY(board.deliver(ModularDeviceConfig(), 2));
    // The vector is empty now, yet the registers have to read 0. An empty vector must therefore be
    // written out as zeros; if it were skipped, channel 0 would keep its -100.
    QVERIFY(board.device->config.adcBaselineOffsets.isEmpty());
    QCOMPARE(board.sim->reg(offsetReg(0)), quint16(0));
    QCOMPARE(board.sim->reg(offsetReg(63)), quint16(0));
}

void TestTarvelDevice::lemoMuxAndPreamplifierReachTheBoard()
{
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    entry.adcLemoMuxConfig = AdcLemoMuxCtrlConfig{2, 1};
    entry.preamplifierConfig = Ad5622Config{3, 1500, 2200};
    QVERIFY(board.deliver(entry, 1));
    QCOMPARE(board.sim->lemoMuxSetting(), entry.adcLemoMuxConfig);
    QCOMPARE(board.sim->preamplifierSetting(), entry.preamplifierConfig);

    // Only the changed block is written again.
    board.sim->clearJournal();
    entry.preamplifierConfig = Ad5622Config{2, 100, 4095};
    QVERIFY(board.deliver(entry, 2));
    QCOMPARE(board.sim->preamplifierSetting(), entry.preamplifierConfig);
    // Both registers of the multiplexer are checked, since a write to either would mean that the
    // unchanged block went out again.
    QVERIFY(board.sim->writesTo(lemoReg(AdcLemoMuxModule::REG_OUTPUT)).isEmpty());
    QVERIFY(board.sim->writesTo(lemoReg(AdcLemoMuxModule::REG_INPUT)).isEmpty());

    board.sim->clearJournal();
    entry.adcLemoMuxConfig = AdcLemoMuxCtrlConfig{0, 0};
    QVERIFY(board.deliver(entry, 3));
    QCOMPARE(board.sim->lemoMuxSetting(), entry.adcLemoMuxConfig);
    // The converse of the step before: now the multiplexer has changed and the preamplifier must
    // stay untouched.
    QVERIFY(board.sim->writesTo(preampReg(Ad5622Module::REG_VERSION)).isEmpty());

    // Version 0 (no preamplifier) switches it off and leaves the DAC codes alone.
    board.sim->clearJournal();
    entry.preamplifierConfig = Ad5622Config{0, 999, 999};
    QVERIFY(board.deliver(entry, 4));
    QCOMPARE(board.sim->writesTo(preampReg(Ad5622Module::REG_VERSION)), QVector<quint16>{0});
    QVERIFY(board.sim->writesTo(preampReg(Ad5622Module::REG_BASELINE)).isEmpty());
    // The codes are still 100 and 4095 from the delivery with key 2; the 999 of this configuration
    // does not arrive.
    QCOMPARE(board.sim->preamplifierSetting(), (Ad5622Config{0, 100, 4095}));

    // A reconnection drops the cache: both blocks go out again, unchanged as they are.
    QSignalSpy lost(board.device.get(), &QtVuskDevice::deviceDisconnected);
    board.sim->setOnline(false);
    QVERIFY(lost.wait(5000));
    // Cleared while the board is away, so that the journal holds nothing but what the reconnection
    // brings.
    board.sim->clearJournal();
    board.sim->setOnline(true);
    // A valid cache is taken as the sign that the configuration has been written again; the
    // journal is read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(board.device->configCacheValid, 5000);
    // The values are those of the last delivery: multiplexer 0, 0 and version 0. Writing them
    // although the board already holds them shows that the cache was not consulted.
    QCOMPARE(board.sim->writesTo(lemoReg(AdcLemoMuxModule::REG_OUTPUT)), QVector<quint16>{0});
    QCOMPARE(board.sim->writesTo(preampReg(Ad5622Module::REG_VERSION)), QVector<quint16>{0});
}

void TestTarvelDevice::preamplifierOutOfRangeIsRefused()
{
    Board board;
    QVERIFY(board.connect());
    ModularDeviceConfig entry;
    // The DAC code has 12 bits, so 4095 is the highest and 4096 the first value beyond it. The
    // level of 10 is in range, and the block is refused all the same.
    entry.preamplifierConfig = Ad5622Config{2, 4096, 10};
    // The configuration is set directly and not through deliver(), so that the test sees the
    // result of writeConfig() itself.
    board.device->config = entry;
    MessageCapture log;
    QVERIFY(!board.device->writeConfig());
    QVERIFY(log.contains(QStringLiteral("Ad5622: baseline 4096 or level 10 out of range")));
    // The range check has to come before the first register write: neither the version nor the
    // level, valid as they are, may reach the board beside a refused baseline.
    QVERIFY(board.sim->writesTo(preampReg(Ad5622Module::REG_VERSION)).isEmpty());
    QVERIFY(board.sim->writesTo(preampReg(Ad5622Module::REG_LEVEL)).isEmpty());
}

void TestTarvelDevice::connectionWithoutConfigurationWritesNothing()
{
    Board board;
    QVERIFY(board.connect());
    // A configuration write after a connection is a queued call on the board: delivered here.
    QCoreApplication::sendPostedEvents(board.device.get(), QEvent::MetaCall);
    // As writeSequence() shows, a configuration write touches soft run first or last, so an
    // untouched soft run register stands for no write at all.
    QVERIFY(board.sim->writesTo(softRunReg()).isEmpty());
    // The cache must stay invalid here, or the first real configuration would be compared with
    // values the board never received.
    QVERIFY(!board.device->configCacheValid);
}

void TestTarvelDevice::statusIsThrottled()
{
    Board board;
    QVERIFY(board.connect());
    QSignalSpy statuses(board.device.get(), &TarvelDevice::adcStatusUpdated);
    QVERIFY(board.device->readStatus());
    QCOMPARE(statuses.size(), 1);
    // The read succeeds although its status is held back: the throttle suppresses the signal and
    // does not make readStatus() fail.
    QVERIFY(board.device->readStatus());
    // Read within the throttle (as the board's own timer tells): held back. On a machine so slow
    // that the throttle ran out between the two reads there is nothing to see here.
    if (board.device->statusTimer.elapsed() <= TarvelDevice::statusThrottleMs)
        QCOMPARE(statuses.size(), 1);
    // Read on until the throttle lets the next one out: one more, and only when it has run out.
    statuses.clear();
    QElapsedTimer sinceLast;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The copy has to be taken before the read, because the read that sends a status
            // restarts the device's timer. The copy goes on counting from the previous status, so
            // it measures the gap between the two.
            sinceLast = board.device->statusTimer; // started by the status before
            return board.device->readStatus() && !statuses.isEmpty();
        },
        10000));
    // The wait ends at the first status, so a second one here would have come from the same read.
    QCOMPARE(statuses.size(), 1);
    // Strictly greater, matching the check above, where a time equal to the throttle still counts
    // as held back.
    QVERIFY2(sinceLast.elapsed() > TarvelDevice::statusThrottleMs, qPrintable(QString::number(sinceLast.elapsed())));
}

void TestTarvelDevice::oneWireTemperaturesAndConfigKeyReachTheStatus()
{
    Board board;
    QVERIFY(board.connect());
    // Both temperatures are exact in binary, 27.5 = 440/16 and -4.0625 = -65/16, so no rounding
    // blurs the comparison; the second one also covers the sign.
    board.sim->setOneWireSensors({BMSensor{0x28AA000000000001ull, 27.5}, BMSensor{0x28AA000000000002ull, -4.0625}}, 0x0003);
    QSignalSpy statuses(board.device.get(), &TarvelDevice::adcStatusUpdated);
    QVERIFY(board.device->readStatus());
    QCOMPARE(statuses.size(), 1);
    AdcStatus status = statuses.last().at(0).value<AdcStatus>();
    QVERIFY(status.connected);
    // The array is optional in the status, and this check has to stand before the accesses below.
    QVERIFY(status.oneWireArray);
    QCOMPARE(status.oneWireArray->busStatus, quint16(0x0003));
    QCOMPARE(status.oneWireArray->sensors.size(), 2);
    QCOMPARE(status.oneWireArray->sensors[0].romId, 0x28AA000000000001ull);
    QCOMPARE(status.oneWireArray->sensors[0].temperature, 27.5);
    QCOMPARE(status.oneWireArray->sensors[1].temperature, -4.0625);
    QVERIFY(!status.configKey); // no configuration written yet

    QVERIFY(board.deliver(ModularDeviceConfig(), 7));
    // A failed read of the array leaves the reading empty (read on until the throttle lets the
    // status out).
    board.sim->failAddress(OneWireArrayModule::REG_SENSOR_COUNT);
    statuses.clear();
    QVERIFY(QTest::qWaitFor([&] { return board.device->readStatus() && !statuses.isEmpty(); }, 10000));
    status = statuses.last().at(0).value<AdcStatus>();
    // The status still goes out with its configuration key: one block that fails to read costs its
    // own part and not the whole status.
    QCOMPARE(status.configKey, std::optional<ConfigKey>(7));
    QVERIFY(!status.oneWireArray);
}

void TestTarvelDevice::lostBoardIsReportedAtOnceAndOnce()
{
    Board board;
    QVERIFY(board.connect());
    QVERIFY(board.deliver(ModularDeviceConfig(), 1));
    QSignalSpy statuses(board.device.get(), &TarvelDevice::adcStatusUpdated);
    QVERIFY(board.device->readStatus()); // the throttle runs from here
    QCOMPARE(statuses.size(), 1);

    QSignalSpy lost(board.device.get(), &QtVuskDevice::deviceDisconnected);
    // A short interval, so that the four attempts awaited below fit into the default timeout of
    // the QTRY macro.
    board.device->setReconnectInterval(50);
    board.sim->setOnline(false);
    QVERIFY(lost.wait(5000));
    // The status sent just before had started the throttle, so this second one shows that a loss
    // is reported past it.
    QCOMPARE(statuses.size(), 2);
    const AdcStatus status = statuses.last().at(0).value<AdcStatus>();
    QVERIFY(!status.connected);
    // The key goes with the connection, although a configuration had been delivered before the
    // loss.
    QVERIFY(!status.configKey);
    // Away, a read reports nothing; nor do a few reconnection attempts, counted as they reach for
    // the board.
    ConnectionAttempts attempts;
    QVERIFY(!board.device->readStatus());
    QTRY_VERIFY(attempts.count() >= 4);
    QCOMPARE(statuses.size(), 2);

    // Back: connected again, its configuration written anew, and its first status not held back.
    QSignalSpy back(board.device.get(), &QtVuskDevice::deviceConnected);
    board.sim->setOnline(true);
    QVERIFY(back.wait(5000));
    QVERIFY(board.device->readStatus());
    // Three in all: the first read, the loss and the return. Repeated reports of the same loss
    // would raise the count.
    QCOMPARE(statuses.size(), 3);
    QVERIFY(statuses.last().at(0).value<AdcStatus>().connected);
    // Polled and not checked at once, because the configuration write after a connection is a
    // queued call and needs the event loop.
    QTRY_VERIFY(board.device->configCacheValid);
}

void TestTarvelDevice::calibrationMeasuresEveryChannel()
{
    Board board;
    QVERIFY(board.connect());
    // One channel gets a mean of its own, so that a result stored under the wrong channel shows
    // up.
    board.sim->setBaselineMean(7, 1234.0);
    QSignalSpy results(board.device.get(), &TarvelDevice::calResultChanged);
    QSignalSpy finished(board.device.get(), &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    board.device->startCalibration(4);
    // There is no waiting between the start and this check: startCalibration() must have sent both
    // signals by the time it returns.
    QCOMPARE(results.size(), 1);
    QCOMPARE(finished.size(), 1);
    // The second argument of the signal is the key handed to startCalibration(); a failed run has
    // -1 in its place.
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), 4);
    const CalResult result = results.last().at(0).value<CalResult>();
    QCOMPARE(result.index, board.index);
    QCOMPARE(result.nCh, 64u);
    QCOMPARE(result.baseline.size(), 64);
    // The mean comes from noisy samples and is compared with a tolerance. The rms bounds on the
    // next line make sure that the noise was measured: neither zero nor wildly large.
    QVERIFY(qAbs(result.baseline.value(7).mean - 1234.0) < 0.5);
    QVERIFY(result.baseline.value(7).rms > 0.5 && result.baseline.value(7).rms < 3.0);
    QVERIFY(!result.temps.isEmpty());
    QVERIFY(log.contains(QStringLiteral("calibrateBaseline:")));
}

void TestTarvelDevice::calibrationThatCannotRunReportsMinusOne()
{
    {
        Board away; // never connected
        QSignalSpy results(away.device.get(), &TarvelDevice::calResultChanged);
        QSignalSpy finished(away.device.get(), &ModularVuskDevice::calibrateFinished);
        away.device->startCalibration(3);
        // After a failure calibrateFinished is the one signal that comes, so whoever waits for the
        // end of a calibration must listen to it and not to the result.
        QVERIFY(results.isEmpty());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.last().at(1).value<ConfigKey>(), -1);
    }
    // A board whose self-description lists no baseline-correction block.
    const DeviceIndex index(0x89, 0x55);
    // The plain simulated board is used here, not the Kivra one, so the device is built by hand
    // without the fixture.
    SimulatedBoardRegistry::instance().add(new SimulatedBoard(index));
    TarvelDevice device(index);
    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    device.setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
    // The connection has to succeed first; otherwise the failure below would be that of an absent
    // board, which the first half covers.
    QVERIFY(connected.wait(5000));
    QSignalSpy results(&device, &TarvelDevice::calResultChanged);
    QSignalSpy finished(&device, &ModularVuskDevice::calibrateFinished);
    MessageCapture log;
    device.startCalibration(3);
    QVERIFY(results.isEmpty());
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), -1);
    QVERIFY(log.contains(QStringLiteral("Calibration failed")));
}

void TestTarvelDevice::calibrationFailureLineIsTheCommonText()
{
    // "Calibration failed" stands alone, as every program logs it; the board is named on its own line.
    Board away; // never connected
    MessageCapture log;
    away.device->startCalibration(3);
    // Looks in the list of warnings, where contains() compares whole messages: a line with the
    // board's name added to it would not match.
    QVERIFY2(log.messages(QtWarningMsg).contains(QStringLiteral("Calibration failed")),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    QVERIFY(log.contains(away.device->getIdent()));
}

void TestTarvelDevice::baselineOffsets_data()
{
    QTest::addColumn<MeanMap>("means");
    QTest::addColumn<QVector<short>>("offsets");
    QTest::addColumn<QString>("warning");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("none") << MeanMap() << QVector<short>() << QString();
    QTest::newRow("toward zero") << MeanMap{{0, 100.7}, {1, -3.2}} << QVector<short>{-100, 3} << QString();
    // The vector is as long as the highest channel plus one, here 3. Channels 0 and 1 have no mean
    // and get 0, and -1.9 is cut to -1.
    QTest::newRow("gap") << MeanMap{{2, 1.9}} << QVector<short>{0, 0, -1} << QString();
    // The offset would be 1000000000; it stops at the largest 16-bit value instead of wrapping
    // round.
    QTest::newRow("saturated high") << MeanMap{{0, -1e9}} << QVector<short>{32767} << QString();
    // Negated, the mean is -40000, below the smallest 16-bit value, -32768.
    QTest::newRow("saturated low") << MeanMap{{0, 40000.0}} << QVector<short>{-32768} << QString();
    // A mean that is not a number has no usable offset, but its channel keeps its place in the
    // vector with 0.
    QTest::newRow("nan") << MeanMap{{0, 5.0}, {1, nan}} << QVector<short>{-5, 0}
                         << "Calibrated baseline of channel 1 is nan: offset 0";
    // An infinite mean is not saturated like a large finite one: it gives 0 and a warning.
    QTest::newRow("infinite") << MeanMap{{0, -inf}} << QVector<short>{0}
                              << "Calibrated baseline of channel 0 is -inf: offset 0";
    // A negative channel has no place in the vector. It is named in a warning and skipped, and
    // channel 0 still gets its -6.
    QTest::newRow("negative channel") << MeanMap{{-1, 5.0}, {0, 6.0}} << QVector<short>{-6}
                                      << "Calibration result names channel -1";
}

void TestTarvelDevice::baselineOffsets()
{
    QFETCH(MeanMap, means);
    QFETCH(QVector<short>, offsets);
    QFETCH(QString, warning);
    CalResult result;
    for (auto it = means.cbegin(); it != means.cend(); ++it)
        result.baseline.insert(it.key(), mean(it.value()));
    MessageCapture log;
    const DeviceIndex board(0x89, 0x2A);
    // The leading colons pick the free function; the test slot of the same name would hide it
    // here.
    QCOMPARE(::baselineOffsets(result, board), offsets);
    if (!warning.isEmpty()) {
        QVERIFY2(log.contains(warning), qPrintable(log.messages().join(QLatin1Char('\n'))));
        QVERIFY(log.contains(board.toString())); // the warning names the board
    }

    // Channels 0, 5 and 63: a 64-entry vector, zero between.
    CalResult sparse;
    for (int ch : {0, 5, 63})
        sparse.baseline.insert(ch, mean(10.0));
    const QVector<short> vector = ::baselineOffsets(sparse, board);
    QCOMPARE(vector.size(), 64);
    // 64 entries less the three calibrated channels leave 61 zeros. The mean of 10.0 gives -10, so
    // a calibrated channel cannot be counted among them.
    QCOMPARE(vector.count(0), 61);
}

void TestTarvelDevice::needReset_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("firmwareChanged");
    QTest::addColumn<bool>("reset");
    // The map of known statuses is empty in this row, so the reset follows from the board being
    // absent from it, not from its firmware.
    QTest::newRow("unknown board") << false << false << true;
    QTest::newRow("same firmware") << true << false << false;
    QTest::newRow("new firmware") << true << true << true;
}

void TestTarvelDevice::needReset()
{
    QFETCH(bool, known);
    QFETCH(bool, firmwareChanged);
    QFETCH(bool, reset);
    ModularDeviceStatus status;
    status.index = DeviceIndex(0x89, 1);
    status.sdbData.gitHash = QStringLiteral("1234abc");
    QMap<DeviceIndex, ModularDeviceStatus> statuses;
    if (known)
        statuses.insert(status.index, status);
    // A copy, so that the firmware hash and the connected flag are the only fields that can differ
    // from the stored status.
    ModularDeviceStatus next = status;
    next.connected = true; // not a reason by itself
    if (firmwareChanged)
        next.sdbData.gitHash = QStringLiteral("5678def");
    QCOMPARE(::needReset(statuses, next), reset);
}

QTEST_GUILESS_MAIN(TestTarvelDevice)
#include "tst_TarvelDevice.moc"
