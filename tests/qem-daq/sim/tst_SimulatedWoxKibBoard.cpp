// The framework's modules of the Wox trigger/readout controller against its simulated board: the
// build parameters and start-up words read at connection, the configuration blocks written and read
// back, the refusals, and the link status read with every status poll.

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/Ek24TtlIoModule.h>
#include <qem-daq/device/modules/Gix16SfpTriggerModule.h>
#include <qem-daq/device/modules/GixDecDesModule.h>
#include <qem-daq/device/modules/WoxKibModule.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include "Ek24Words.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Gives the tests access to the device's configuration and to the status record it fills. The long
// poll interval keeps status polls out of the way; the test that needs them shortens it.
class Board : public ModularVuskDevice
{
public:
    explicit Board(const DeviceIndex &index) : ModularVuskDevice(index, status) { setStatusPollInterval(100000); }
    ModularDeviceStatus status;
    using ModularVuskDevice::config;
};


// Counts single write operations from address first up to, but not including, first + count.
// Entries are not filtered by success, so writes that were tried and failed count too, which makes
// a result of 0 the stronger statement.
int writesInto(const SimulatedBoard &sim, quint16 first, int count)
{
    int writes = 0;
    for (const SimulatedBoard::JournalEntry &entry : sim.journal())
        for (const SimulatedBoard::JournalOp &op : entry.ops)
            if (op.mode == tarnu::OpMode::Write && op.addr >= first && op.addr < first + count)
                ++writes;
    return writes;
}

} // namespace

class tst_SimulatedWoxKibBoard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void connectionReadsBuildParametersAndStartupWords();
    void configurationBlocksReachTheBoard();
    void ttlWordsBeyondTheBlockAreRefused();
    void startupWordsSurviveWritesAndReconnection();
    void linkStatusArrivesWithEveryPoll();
    void linkStatusReadFailureLeavesNoRecord();

private:
    // True when the device reported its connection within two seconds. Settings that are read at
    // connection have to be made on sim before this call.
    bool connectBoard();

    const DeviceIndex index{0xE6, 0x21};
    // Handed to the registry in init and not deleted here; not to be used once cleanup has cleared
    // the registry.
    SimulatedWoxKibBoard *sim = nullptr;
    std::unique_ptr<Board> board;
};

// The simulated board is registered before the device exists, so the first connection attempt can
// find it. The short reconnect interval keeps the test that loses its link quick.
void tst_SimulatedWoxKibBoard::init()
{
    sim = new SimulatedWoxKibBoard(index);
    SimulatedBoardRegistry::instance().add(sim);
    board = std::make_unique<Board>(index);
    board->setReconnectInterval(10);
}

// The device goes first, while the simulated board behind its transport still exists.
void tst_SimulatedWoxKibBoard::cleanup()
{
    board.reset();
    SimulatedBoardRegistry::instance().clear();
}

bool tst_SimulatedWoxKibBoard::connectBoard()
{
    QSignalSpy connected(board.get(), &QtVuskDevice::deviceConnected);
    // Loopback is the address at which the registry opens transports to simulated boards.
    board->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
    return connected.wait(2000);
}

void tst_SimulatedWoxKibBoard::connectionReadsBuildParametersAndStartupWords()
{
    // The modules read these once, at connection, so they are set before connectBoard. Six
    // start-up words are given to a block built for five, and the values differ from each other so
    // that swapped fields show up.
    sim->setWoxKibBuildParams({12, 10});
    sim->setEk24TtlIoBuildParams({5, 7, 9});
    sim->setTtlStartup({0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    sim->sfpTrigger().setChannelCount(14);
    // Created before connecting, since the build parameters are announced during the connection.
    QSignalSpy sfp(board.get(), &ModularVuskDevice::gix16SfpTrigBpUpdated);
    QVERIFY(connectBoard());

    const auto kib = board->getFirstModule<WoxKibModule>();
    QVERIFY(kib && kib->buildParams);
    QCOMPARE(*kib->buildParams, (WoxKibBuildParams{12, 10}));
    const auto ttl = board->getFirstModule<Ek24TtlIoModule>();
    QVERIFY(ttl && ttl->buildParams && ttl->startupConfig);
    QCOMPARE(*ttl->buildParams, (Ek24TtlIoBuildParams{5, 7, 9}));
    QCOMPARE(*ttl->startupConfig, ek24Words({0x11, 0x22, 0x33, 0x44, 0x55})); // as many as the block has
    QCOMPARE(sfp.count(), 1);
    QCOMPARE(sfp.first().at(0).value<DeviceIndex>(), index);
    QCOMPARE(sfp.first().at(1).value<Gix16SfpTriggerBuildParams>().nch, quint16(14));
    // This count is the deserializer's own: it stays 16 although the trigger block was set to 14
    // channels.
    QCOMPARE(board->getFirstModule<GixDecDesModule>()->channelCount(), std::optional<quint16>(16));
}

// Fills records that are longer and shorter than the board's tables, writes them in one
// writeConfig and checks on the simulated side what arrived.
void tst_SimulatedWoxKibBoard::configurationBlocksReachTheBoard()
{
    QVERIFY(connectBoard());
    board->config.woxKibConfig.eastLogic = 1;
    board->config.woxKibConfig.eastThr = 4;
    board->config.woxKibConfig.westLogic = 0;
    board->config.woxKibConfig.westThr = 2;
    board->config.woxKibConfig.outLogic = 1;
    board->config.woxKibConfig.phyTrigLut = {0x0020, 0xFFFF}; // the rest of the table is clear
    board->config.woxKibConfig.inShaper.fill(3, 20);            // more than the board's 16 channels
    board->config.woxKibConfig.inDelay = {9, 8, 7};             // fewer: the others stay untouched
    board->config.ek24TtlIoConfig = ek24Words({1, 2, 3, 4, 5, 6, 7, 8});
    board->config.gix16SfpTofEn = {true, false, true};
    board->config.gix16SfpLumEn.fill(true, 16);
    board->config.gix16SfpTofSumThr = 33;
    QVERIFY(board->writeConfig());

    const WoxKibConfig written = sim->woxKibConfig();
    QCOMPARE(written.eastLogic, 1);
    QCOMPARE(written.eastThr, quint8(4));
    QCOMPARE(written.westLogic, 0);
    QCOMPARE(written.westThr, quint8(2));
    QCOMPARE(written.outLogic, 1);
    // Two entries were given for a table of 16: the other 14 must be written as 0, not left with
    // old contents.
    QVector<unsigned short> lut(16, 0);
    lut[0] = 0x0020;
    lut[1] = 0xFFFF;
    QCOMPARE(written.phyTrigLut, lut);
    QCOMPARE(written.inShaper, QVector<unsigned short>(16, 3));
    QCOMPARE(written.inDelay.mid(0, 3), (QVector<unsigned short>{9, 8, 7}));
    // Three delays were given, so exactly three writes may fall into the delay registers. The
    // journal was not cleared after connecting, so this also shows that connecting wrote none.
    QCOMPARE(writesInto(*sim, SimulatedWoxKibBoard::wordBase(SimulatedWoxKibBoard::WoxKibAddr) + WoxKibModule::REG_IN_DELAY,
                        WoxKibModule::MAX_CH),
             3);
    QCOMPARE(sim->ttlWords(), (QVector<quint16>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Enables left out of a short list count as off: channels 0 and 2 are on and the other 14 off.
    QVector<bool> tof(16, false);
    tof[0] = tof[2] = true;
    QCOMPARE(sim->sfpTrigger().tofEnables(), tof);
    QCOMPARE(sim->sfpTrigger().lumEnables(), QVector<bool>(16, true));
    QCOMPARE(sim->sfpTrigger().tofSumThreshold(), quint16(33));
}

void tst_SimulatedWoxKibBoard::ttlWordsBeyondTheBlockAreRefused()
{
    QVERIFY(connectBoard());
    // Drops what connecting did, so that the count below covers the refused write alone.
    sim->clearJournal();
    const auto ttl = board->getFirstModule<Ek24TtlIoModule>();
    // One word too many refuses the whole write: nothing is cut to fit, and no register is
    // touched. The input shaper list, in contrast, is cut to the channels the board has.
    QVERIFY(!ttl->writeConfig(ek24Words(QVector<quint16>(SimulatedWoxKibBoard::DefaultTtlWords + 1, 7))));
    QCOMPARE(writesInto(*sim, SimulatedWoxKibBoard::wordBase(SimulatedWoxKibBoard::Ek24TtlIoAddr), Ek24TtlIoModule::REG_COUNT),
             0);
    QVERIFY(ttl->writeConfig(ek24Words({5, 6})));
    QCOMPARE(ttl->readConfig()->mid(0, 2), ek24Words({5, 6}));
}

void tst_SimulatedWoxKibBoard::startupWordsSurviveWritesAndReconnection()
{
    // Taken before anything is written, to compare with what the module reads at its second
    // connection.
    const QVector<quint16> startup = sim->ttlStartup();
    QVERIFY(connectBoard());
    board->config.ek24TtlIoConfig = ek24Words(QVector<quint16>(8, 0xABCD));
    QVERIFY(board->writeConfig());

    QSignalSpy lost(board.get(), &QtVuskDevice::deviceDisconnected);
    QSignalSpy connected(board.get(), &QtVuskDevice::deviceConnected);
    sim->setOnline(false);
    // The loss may already have been reported inside setOnline, in which case waiting for a
    // further signal would time out; hence the count is looked at first.
    QVERIFY(lost.count() > 0 || lost.wait(3000));
    sim->setOnline(true);
    // No new host address is given: the device finds the board again through its own reconnect
    // timer.
    QVERIFY(connected.wait(3000));
    QCOMPARE(sim->ttlWords(), QVector<quint16>(8, 0xABCD));
    Ek24TtlIoConfig expected;
    for (quint16 word : startup)
        expected.append(reg_ek24_ttl_io_t{word});
    // The start-up words are read again at reconnection and must still be the original ones, while
    // the current words hold 0xABCD: the two are kept apart.
    QCOMPARE(*board->getFirstModule<Ek24TtlIoModule>()->startupConfig, expected);
}

void tst_SimulatedWoxKibBoard::linkStatusArrivesWithEveryPoll()
{
    QVERIFY(connectBoard());
    GixDecDesChStatus bad;
    bad.status = 0x6;
    bad.bitSlip = 3;
    bad.iDelay = 17;
    bad.rxCodeErrCnt = 0x0001FFFF;
    // 0x0001FFFF + 2 = 0x00020001: the low word passes from 0xFFFF to 0x0001 and the high word
    // goes up by one.
    sim->decDes().setChStatus(5, bad);
    sim->decDes().addCodeErrors(5, 2); // carries into the high word
    QSignalSpy link(board.get(), &ModularVuskDevice::gixDecDesStatusUpdated);
    // Shortened after the fault is set and the spy is in place, so the first record caught already
    // shows channel 5 as bad.
    board->setStatusPollInterval(20);
    QVERIFY(link.wait(2000));
    const GixDecDesStatus status = link.first().at(1).value<GixDecDesStatus>();
    QCOMPARE(link.first().at(0).value<DeviceIndex>(), index);
    QCOMPARE(status.size(), 16);
    QVERIFY(status.at(0).isOk());
    QCOMPARE(status.at(5).status, quint16(0x6));
    QCOMPARE(status.at(5).bitSlip, quint16(3));
    QCOMPARE(status.at(5).iDelay, quint16(17));
    QCOMPARE(status.at(5).rxCodeErrCnt, quint32(0x00020001));
    QVERIFY(board->status.gixDecDesStatus.has_value());
}

// Calls the module directly instead of waiting for a poll. The first, good read fills the record;
// the failed one must then empty it, or an old link status would pass for a current one.
void tst_SimulatedWoxKibBoard::linkStatusReadFailureLeavesNoRecord()
{
    QVERIFY(connectBoard());
    const auto decDes = board->getFirstModule<GixDecDesModule>();
    ModularDeviceStatus status;
    QVERIFY(decDes->readModularStatus(&status));
    sim->failAddress(quint16(decDes->getBus().baseAddr() + GixDecDesModule::REG_CHANNELS));
    QVERIFY(!decDes->readModularStatus(&status));
    QVERIFY(!status.gixDecDesStatus.has_value());
}

QTEST_GUILESS_MAIN(tst_SimulatedWoxKibBoard)
#include "tst_SimulatedWoxKibBoard.moc"
