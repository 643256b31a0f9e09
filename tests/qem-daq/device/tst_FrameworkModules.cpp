/*
 * Exercises the modules for the trigger control, DAC and baseline blocks of a generic simulated
 * board, together with the board-wide status read. init() connects a fresh board for each test and
 * keeps the build parameters announced on the way; a test then fetches a module with
 * getFirstModule(), calls it and compares the result with the simulation's registers, settings or
 * journal. Errors are injected on the simulated side and must come back as a false or empty
 * result.
 */
#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QSignalSpy>
#include <QtTest>

namespace {

class Board : public ModularVuskDevice
{
public:
    // The long interval keeps status polls out of the journal and away from the injected faults.
    explicit Board(const DeviceIndex &index) : ModularVuskDevice(index, status) { setStatusPollInterval(100000); }
    // The base class writes its readings into this object, and the tests look at them here after
    // readStatus().
    ModularDeviceStatus status;
};

} // namespace

class tst_FrameworkModules : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buildParamsAreReported();
    void trigCtrlStatus();
    void dacRefusesWhatTheBlockLacks_data();
    void dacRefusesWhatTheBlockLacks();
    void dacWritesCodes();
    void baselineStatistics();
    void baselineReadFailureLeavesStatsAlone();
    void waveBlcWritesEveryChannel();
    void statusReadFillsFrameworkBlocks();

private:
    SimulatedBoard *sim = nullptr;
    Board *board = nullptr;
    // Arguments of the first trigCtrlBpUpdated signal, empty if it did not come.
    QList<QVariant> trigBp;
};

// Ends with a connected board and an empty journal. The registry holds the simulated board, while
// the Board belongs to the fixture.
void tst_FrameworkModules::init()
{
    const DeviceIndex index(0xD0, 0x42);
    sim = SimulatedBoardFactory::createGeneric(index);
    SimulatedBoardRegistry::instance().add(sim);
    board = new Board(index);
    QSignalSpy connected(board, &QtVuskDevice::deviceConnected);
    // The build parameters are announced while connecting, so this spy must be in place before the
    // address is set.
    QSignalSpy bp(board, &ModularVuskDevice::trigCtrlBpUpdated);
    board->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(connected.wait(2000));
    trigBp = bp.isEmpty() ? QList<QVariant>() : bp.first();
    // Drops the traffic of the connection, so that a test can take an empty journal as proof that
    // its own call sent nothing.
    sim->clearJournal();
}

void tst_FrameworkModules::cleanup()
{
    // Goes before the registry is cleared, so that the board object does not outlive the simulated
    // board it uses.
    delete board;
    board = nullptr;
    SimulatedBoardRegistry::instance().clear();
}

void tst_FrameworkModules::buildParamsAreReported()
{
    QCOMPARE(trigBp.size(), 2);
    QCOMPARE(trigBp[0].value<DeviceIndex>(), DeviceIndex(0xD0, 0x42));
    QCOMPARE(trigBp[1].value<TrigCtrlBuildParams>().nCh, quint16(16));
    // The counts are optional because a module may not know them; here the simulated board has 2
    // DAC chips and 16 baseline channels.
    QCOMPARE(board->getFirstModule<Ad5328Module>()->chipCount(), std::optional<quint16>(2));
    QCOMPARE(board->getFirstModule<WaveBlcModule>()->channelCount(), std::optional<quint32>(16));
}

void tst_FrameworkModules::trigCtrlStatus()
{
    const auto trig = board->getFirstModule<TrigCtrlStatModule>();
    sim->setTrigQueue(0x0013);
    sim->setEventCounter(0x12345);
    const std::optional<TrigCtrlStatus> status = trig->readStatus();
    QVERIFY(status);
    QCOMPARE(status->trigQueue, quint16(0x0013));
    QCOMPARE(status->evNum, quint32(0x12345));
    // One failing operation is enough for the whole status to come back empty instead of partly
    // filled.
    sim->failNextOps(1);
    QVERIFY(!trig->readStatus());
}

// Valid ranges on this board are chips 0 to 1, outputs 0 to 7 and codes 0 to 4095. Each row leaves
// just one of them.
void tst_FrameworkModules::dacRefusesWhatTheBlockLacks_data()
{
    QTest::addColumn<int>("chip");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("code");
    QTest::newRow("chip beyond") << 2 << 0 << 100;
    QTest::newRow("negative chip") << -1 << 0 << 100;
    QTest::newRow("output beyond") << 0 << 8 << 100;
    QTest::newRow("code too large") << 1 << 3 << 4096;
    QTest::newRow("negative code") << 1 << 3 << -1;
}

void tst_FrameworkModules::dacRefusesWhatTheBlockLacks()
{
    QFETCH(int, chip);
    QFETCH(int, output);
    QFETCH(int, code);
    Ad5328Config config;
    config.chips[0].codes[0] = 1; // a valid part first: nothing of it may reach the board either
    // The configuration takes any chip and output key, so the module is what has to refuse them
    // when writing.
    config.chips[chip].codes[output] = code;
    QVERIFY(!board->getFirstModule<Ad5328Module>()->writeConfig(config));
    QVERIFY(sim->journal().isEmpty());
}

void tst_FrameworkModules::dacWritesCodes()
{
    Ad5328Config config;
    config.chips[1].enabled = 0;
    config.chips[1].auxFlag = 1;
    config.chips[1].codes[7] = 4095;
    QVERIFY(board->getFirstModule<Ad5328Module>()->writeConfig(config));
    // The block address is halved to count in 16-bit registers, then one record length leads past
    // chip 0 to chip 1.
    const quint16 chip1 = quint16(SimulatedBoardFactory::GenericAd5328Addr / 2 + Ad5328Module::REG_CHIPS
                                  + Ad5328Module::CHIP_RECORD_WORDS);
    QCOMPARE(sim->reg(chip1), quint16(2)); // disabled, aux flag set
    // Output 7 and code 4095 are the highest values accepted, the counterpart to the refused 8 and
    // 4096.
    QCOMPARE(sim->reg(chip1 + Ad5328Module::CHIP_CODES + 7), quint16(4095));
}

// Without noise the results must be exact, negative means included. With noise they can only be
// held to a range.
void tst_FrameworkModules::baselineStatistics()
{
    sim->setBaselineNoise(0);
    sim->setBaselineMean(0, 101);
    sim->setBaselineMean(15, -7);
    MultichannelBaselineStats stats;
    QVERIFY(board->getFirstModule<WaveBlcModule>()->readBaseline(&stats, 50));
    QCOMPARE(stats.size(), 16);
    QCOMPARE(stats.value(0).mean, 101.0);
    QCOMPARE(stats.value(0).rms, 0.0);
    // Equals the number of samples asked for in the call.
    QCOMPARE(stats.value(0).auxCount, 50);
    QCOMPARE(stats.value(15).mean, -7.0);
    QCOMPARE(stats.value(3).mean, 203.0); // the simulation's default

    sim->setBaselineNoise(2);
    QVERIFY(board->getFirstModule<WaveBlcModule>()->readBaseline(&stats, 1000));
    // The mean may stray by less than 0.5 over 1000 samples, and the rms has to lie between 1 and
    // 3 for a noise setting of 2.
    QVERIFY(qAbs(stats.value(0).mean - 101.0) < 0.5);
    QVERIFY(stats.value(0).rms > 1.0 && stats.value(0).rms < 3.0);
}

void tst_FrameworkModules::baselineReadFailureLeavesStatsAlone()
{
    MultichannelBaselineStats stats;
    // Key 99 matches none of the 16 channels. If it is still the sole key afterwards, the failed
    // read neither cleared nor added anything.
    stats.insert(99, BaselineStats());
    sim->failNextOps(3);
    QVERIFY(!board->getFirstModule<WaveBlcModule>()->readBaseline(&stats, 10));
    QCOMPARE(stats.keys(), QList<int>{99});
    // A sample count of zero and a null target are refused through the return value as well.
    QVERIFY(!board->getFirstModule<WaveBlcModule>()->readBaseline(&stats, 0));
    QVERIFY(!board->getFirstModule<WaveBlcModule>()->readBaseline(nullptr, 10));
}

void tst_FrameworkModules::waveBlcWritesEveryChannel()
{
    WaveBlcConfig config;
    // Applies to the channels that have no value of their own. Channel 3 overrides it, so the loop
    // expects 5 from the other 15.
    config.common.baselineOffset = 5;
    config.channels[3].baselineOffset = 0xFF9C; // -100 as a 16-bit word
    QVERIFY(board->getFirstModule<WaveBlcModule>()->writeConfig(config));
    const quint16 base = quint16(SimulatedBoardFactory::GenericWaveBlcAddr / 2 + WaveBlcModule::REG_CHANNELS);
    // Word 7 of a channel record holds the baseline offset, so channel 3 is found at base + 3 *
    // CHANNEL_RECORD_WORDS + 7.
    for (int ch = 0; ch < 16; ++ch)
        QCOMPARE(sim->reg(quint16(base + ch * WaveBlcModule::CHANNEL_RECORD_WORDS + 7)), quint16(ch == 3 ? 0xFF9C : 5));
}

void tst_FrameworkModules::statusReadFillsFrameworkBlocks()
{
    sim->setTemperatures(50.2, -4.5);
    sim->setEventCounter(77);
    QVERIFY(board->readStatus());
    QVERIFY(board->status.connected);
    QCOMPARE(board->status.getTemps().value(QStringLiteral("fpga")), 50.2);
    QCOMPARE(board->status.getTemps().value(QStringLiteral("board")), -4.5);
    QVERIFY(board->status.evNumStatus);
    QCOMPARE(board->status.evNumStatus->evNum, quint64(77));
    QVERIFY(board->status.waveBlcStatus);
    QCOMPARE(board->status.waveBlcStatus->nCh, quint32(16));
    QCOMPARE(board->status.sdbData.devices.size(), 3);

    // Makes reads fail by kind, wherever they go, so the status as a whole must report failure.
    sim->failOpKind(SimulatedBoard::OpKind::Read);
    QVERIFY(!board->readStatus());
}

QTEST_GUILESS_MAIN(tst_FrameworkModules)
#include "tst_FrameworkModules.moc"
