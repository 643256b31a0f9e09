/*
 * Each test builds a simulated board, connects it and then checks modules, registers, signals or
 * the journal. Connecting is the step that creates the modules and announces their build
 * parameters, so simulator registers and signal spies that matter for it are set up beforehand.
 * After that, settings travel either through the whole device with deliver(), which uses the
 * cache, or straight into one module with writeConfig(). Where a test asserts that something was
 * not written, it clears the journal first.
 */
#include "OvikBoardFixture.h"

#include "MessageCapture.h"

#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>
#include <qem-daq/device/modules/FirFilterModule.h>
#include <qem-daq/device/modules/RunStatModule.h>
#include <qem-daq/device/modules/TdcCoreModule.h>
#include <qem-daq/device/modules/TtlIoModule.h>
#include <qem-daq/device/modules/WaveRecModule.h>
#include <qem-daq/device/modules/WaveTrigModule.h>

using namespace ovikfixture;

// QTest::addColumn and QFETCH carry the flag set in a QVariant, which needs the type declared to
// the meta-type system.
Q_DECLARE_METATYPE(SimulatedOvikBoard::Modules)

// The framework's family modules on a simulated digitizer: built from the self-description, written
// and read with the board base's own blocks, and refusing values the board cannot take.
class tst_OvikBoardModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void modulesFollowSelfDescription_data();
    void modulesFollowSelfDescription();
    void familyBlocksWrittenWithCache();
    void refusals_data();
    void refusals();
    void comparatorReadBounds();
    void buildParametersAnnounced();
    void serDesCalibration();
};

// The signal spies store these parameter structs as QVariants, so both types are registered before
// any test function runs.
void tst_OvikBoardModules::initTestCase()
{
    qRegisterMetaType<FirFilterBuildParams>();
    qRegisterMetaType<TrigCtrlBuildParams>();
}

void tst_OvikBoardModules::modulesFollowSelfDescription_data()
{
    QTest::addColumn<SimulatedOvikBoard::Modules>("modules");
    // The explicit B::Modules gives the value the exact type of the column, which QTest checks
    // when a row is filled.
    QTest::newRow("all") << B::Modules(B::AllModules);
    QTest::newRow("no GPIO, no TDC") << B::allBut(B::BoardGpio | B::TdcCore);
    QTest::newRow("only trigger control") << B::Modules(B::TrigCtrl);
}

// Each line compares both ways: a module object must exist when its flag is set and must be null
// when it is not. For the trigger-control row this means ten null pointers besides the one module
// found.
void tst_OvikBoardModules::modulesFollowSelfDescription()
{
    QFETCH(SimulatedOvikBoard::Modules, modules);
    Board board(modules);
    QVERIFY(board.connect());
    OvikDevice &d = *board.device;
    QCOMPARE(bool(d.getFirstModule<TrigCtrlStatModule>()), bool(modules & B::TrigCtrl));
    QCOMPARE(bool(d.getFirstModule<BoardGpioModule>()), bool(modules & B::BoardGpio));
    QCOMPARE(bool(d.getFirstModule<HitCoreModule>()), bool(modules & B::HitCore));
    QCOMPARE(bool(d.getFirstModule<WaveRecModule>()), bool(modules & B::WaveRec));
    QCOMPARE(bool(d.getFirstModule<TtlIoModule>()), bool(modules & B::TtlIo));
    QCOMPARE(bool(d.getFirstModule<DeserializersControlModule>()), bool(modules & B::Deser));
    QCOMPARE(bool(d.getFirstModule<AdcSpiLtm9011Module>()), bool(modules & B::AdcSpi));
    QCOMPARE(bool(d.getFirstModule<TdcCoreModule>()), bool(modules & B::TdcCore));
    QCOMPARE(bool(d.getFirstModule<WaveTrigModule>()), bool(modules & B::WaveTrig));
    QCOMPARE(bool(d.getFirstModule<FirFilterModule>()), bool(modules & B::FirFilter));
    QCOMPARE(bool(d.getFirstModule<RunStatModule>()), bool(modules & B::RunStat));
    // The control-register block is the board object's own and always there.
    QCOMPARE(d.getFirstModule<LegacyDeviceModule>(), d.legacyModule);
}

// Three deliveries under rising keys: the first writes the blocks, the second changes one value
// and may write that block only, the third fails on purpose. Blocks left at their defaults in the
// entry are still written the first time, as the checks on trigReg and hitCoreReg show.
void tst_OvikBoardModules::familyBlocksWrittenWithCache()
{
    Board board;
    QVERIFY(board.connect());
    const quint16 latencyReg = quint16(B::wordBase(B::TdcCoreAddr) + TdcCoreModule::REG_LATENCY);
    const quint16 winReg = quint16(B::wordBase(B::WaveRecAddr) + WaveRecModule::REG_WIN);
    const quint16 ttlReg = quint16(B::wordBase(B::TtlIoAddr) + TtlIoModule::REG_REGS);
    const quint16 firReg = quint16(B::wordBase(B::FirFilterAddr) + FirFilterModule::REG_NCOEFFICIENTS);
    const quint16 trigReg = quint16(B::wordBase(B::WaveTrigAddr) + WaveTrigModule::REG_AUX_WORD);

    ModularDeviceConfig entry;
    entry.ovikCoreConfig.latency = 77;
    entry.waveRecConfig.win = 21;
    entry.ttlIoConfig.regs = {reg_ttl_io_t{0x0F0F}};
    entry.firFilterConfig.coefficients = {1, -2, 3};
    QVERIFY(board.deliver(entry, 1));
    QCOMPARE(board.sim->reg(latencyReg), quint16(77));
    QCOMPARE(board.sim->reg(winReg), quint16(21));
    QCOMPARE(board.sim->reg(ttlReg), quint16(0x0F0F));
    // The register holds the number of coefficients, not a coefficient: {1, -2, 3} gives 3.
    QCOMPARE(board.sim->reg(firReg), quint16(3));
    QCOMPARE(board.sim->reg(gainReg()), quint16(0));
    QVERIFY(touched(*board.sim, trigReg));
    QVERIFY(touched(*board.sim, hitCoreReg()));

    // Only the block that changed is written again.
    board.sim->clearJournal();
    entry.ovikCoreConfig.latency = 78;
    QVERIFY(board.deliver(entry, 2));
    QCOMPARE(board.sim->reg(latencyReg), quint16(78));
    // The journal was cleared after the first delivery, so a hit here can only come from the
    // second one. The message gives the address in hex to show which block was rewritten.
    for (quint16 reg : {winReg, ttlReg, firReg, trigReg, gainReg(), hitCoreReg()})
        QVERIFY2(!touched(*board.sim, reg), qPrintable(QString::number(reg, 16)));

    // A family block that fails makes the whole write fail: the cache is dropped.
    board.sim->failAddress(latencyReg);
    entry.ovikCoreConfig.latency = 79;
    MessageCapture log;
    // The call goes to the device directly, and the lambda sets index and enabled on a copy, so
    // the entry itself keeps its state. Only the latency differs from the last delivery, which
    // makes the write reach the failing address.
    board.device->setDeviceConfig(board.index, 3, [&] {
        ModularDeviceConfig e = entry;
        e.index = board.index;
        e.enabled = true;
        return e;
    }());
    // The failure is reported while events are processed, so the test waits up to two seconds for
    // the message before it looks at the cache key. Without a key the next delivery cannot take
    // the registers as already written.
    QVERIFY(QTest::qWaitFor([&] { return log.contains(QStringLiteral("not written completely")); }, 2000));
    QVERIFY(!board.device->configCacheKey.has_value());
}

void tst_OvikBoardModules::refusals_data()
{
    QTest::addColumn<QString>("block");
    QTest::newRow("GPIO channel the board lacks") << QStringLiteral("gpio");
    QTest::newRow("more TTL images than registers") << QStringLiteral("ttl");
    QTest::newRow("more coefficients than built") << QStringLiteral("fir count");
    QTest::newRow("coefficient too wide") << QStringLiteral("fir width");
    QTest::newRow("recorder flag beyond 64 channels") << QStringLiteral("waverec");
    QTest::newRow("trigger entry beyond the channels") << QStringLiteral("wavetrig");
    QTest::newRow("TDC flag beyond 64 channels") << QStringLiteral("tdc");
}

// Every row must end the same way: writeConfig returns false, no operation reaches the board and
// exactly one warning is logged. A module therefore has to check the whole configuration before it
// sends the first word.
void tst_OvikBoardModules::refusals()
{
    QFETCH(QString, block);
    Board board;
    // The width is lowered from the simulator's usual 16 bits to 8, since 128 would fit into 16
    // bits and the width row would not be refused. This has to happen before connect(), when the
    // build parameters are read.
    board.sim->setReg(quint16(B::wordBase(B::FirFilterAddr) + FirFilterModule::REG_BP_COEFFICIENT_BITS), 8);
    QVERIFY(board.connect());
    // Connecting leaves operations in the journal; they are dropped so that an empty journal at
    // the end proves that the refused write sent nothing.
    board.sim->clearJournal();
    OvikDevice &d = *board.device;
    MessageCapture log;
    // Starts as true so that a row whose name matches no branch fails at the check below instead
    // of passing unnoticed.
    bool ok = true;
    if (block == QLatin1String("gpio")) {
        // Entry 9 is the one refused, and entry 0 beside it must not be written either.
        ok = d.getFirstModule<BoardGpioModule>()->writeConfig({{0, {}}, {9, {}}});
    } else if (block == QLatin1String("ttl")) {
        TtlIoConfig cfg;
        cfg.regs.resize(5);
        ok = d.getFirstModule<TtlIoModule>()->writeConfig(cfg);
    } else if (block == QLatin1String("fir count")) {
        FirFilterConfig cfg;
        // One more than the 32 coefficients the simulated filter reports.
        cfg.coefficients.resize(33);
        ok = d.getFirstModule<FirFilterModule>()->writeConfig(cfg);
    } else if (block == QLatin1String("fir width")) {
        FirFilterConfig cfg;
        cfg.coefficients = {1, -128, 128}; // 8-bit coefficients: -128..127
        ok = d.getFirstModule<FirFilterModule>()->writeConfig(cfg);
    } else if (block == QLatin1String("waverec")) {
        WaveRecConfig cfg;
        // Flags are keyed by channel 0 to 63, so 64 is the first key past the upper end.
        cfg.auxChFlags3.insert(64, true);
        ok = d.getFirstModule<WaveRecModule>()->writeConfig(cfg);
    } else if (block == QLatin1String("wavetrig")) {
        WaveTrigConfig cfg;
        cfg.channels.insert(16, {});
        ok = d.getFirstModule<WaveTrigModule>()->writeConfig(cfg);
    } else if (block == QLatin1String("tdc")) {
        TdcCoreConfig cfg;
        // Key -1 tries the lower end of the range, where the recorder row tries the upper one.
        cfg.auxChFlags.insert(-1, true);
        ok = d.getFirstModule<TdcCoreModule>()->writeConfig(cfg);
    }
    QVERIFY(!ok);
    QVERIFY(board.sim->journal().isEmpty());
    QCOMPARE(log.messages(QtWarningMsg).size(), 1);
}

// A count of 0 or above MAX_STATE_READS gives an empty result rather than a shortened one. A
// failed read also gives an empty result, so callers see either the full number of states or none.
void tst_OvikBoardModules::comparatorReadBounds()
{
    Board board;
    QVERIFY(board.connect());
    const auto hitCore = board.device->getFirstModule<HitCoreModule>();
    QVERIFY(hitCore->readCmpState(0).isEmpty());
    QVERIFY(hitCore->readCmpState(HitCoreModule::MAX_STATE_READS + 1).isEmpty());
    QCOMPARE(hitCore->readCmpState(20).size(), 20);
    board.sim->failAddress(quint16(B::wordBase(B::HitCoreAddr) + HitCoreModule::REG_CMP_STATE));
    QVERIFY(hitCore->readCmpState(20).isEmpty());
}

void tst_OvikBoardModules::buildParametersAnnounced()
{
    Board board;
    // Both spies must exist before connect(), because the signals are emitted during that call and
    // would otherwise be missed.
    QSignalSpy fir(board.device.get(), &ModularVuskDevice::firFilterBpUpdated);
    QSignalSpy trig(board.device.get(), &ModularVuskDevice::trigCtrlBpUpdated);
    QVERIFY(board.connect());
    QCOMPARE(fir.count(), 1);
    QCOMPARE(fir.at(0).at(0).value<DeviceIndex>(), board.index);
    const FirFilterBuildParams params = fir.at(0).at(1).value<FirFilterBuildParams>();
    QCOMPARE(params.maxCoefficients, quint16(32));
    QCOMPARE(params.coefficientBits, quint16(16));
    QCOMPARE(trig.count(), 1);

    // With the filter left out of the self-description there is nothing to announce, so the signal
    // must stay away altogether instead of carrying zeros.
    Board without(B::allBut(B::FirFilter), DeviceIndex(0xD0, 3));
    QSignalSpy none(without.device.get(), &ModularVuskDevice::firFilterBpUpdated);
    QVERIFY(without.connect());
    QCOMPARE(none.count(), 0);
}

// The calibration runs to its end inside the call, which is why the signal is counted without
// waiting. The key passed in comes back as the second signal argument.
void tst_OvikBoardModules::serDesCalibration()
{
    Board board;
    QVERIFY(board.connect());
    QSignalSpy finished(board.device.get(), &ModularVuskDevice::calibrateFinished);
    QTemporaryDir dir;
    board.device->startAdcSrdDesCalibration(6, true, dir.path());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).value<ConfigKey>(), ConfigKey(6));
    // The file name is built from the board index in lower-case hex: the fixture's default of 0xD3
    // and 0x2A gives d3-2a.
    QFile report(QDir(dir.path()).filePath(QStringLiteral("serdes-d3-2a.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    // Two chips of two lanes each (the build parameters); lane 0 locks at delays 6..22.
    QCOMPARE(text.count(QLatin1Char('\n')), 4);
    // The chosen delay is the middle of the locking range: (6 + 22) / 2 = 14.
    QVERIFY(text.startsWith(QStringLiteral("lane 0: delay 14\n")));
    // The test pattern is off again and the earlier pattern back.
    const quint16 spiData = quint16(B::wordBase(B::AdcSpiAddr) + AdcSpiLtm9011Module::REG_SPI_DATA);
    // Looks at the last four writes to the SPI data register only, since the writes before them
    // belong to the calibration itself.
    QCOMPARE(board.sim->writesTo(spiData).mid(board.sim->writesTo(spiData).size() - 4),
             (QVector<quint16>{0, 0, 0, 0}));
}

QTEST_MAIN(tst_OvikBoardModules)
#include "tst_OvikBoardModules.moc"
