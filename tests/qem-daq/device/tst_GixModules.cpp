// The trigger logic units' modules against a simulated 40-LVDS unit: build parameters and status in
// the board base's signals, every configured block written to the unit, and failed reads reported
// as no status rather than stale or zero values.

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/GixTtlIoControlModule.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedGixBoard.h>

#include "MessageCapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Polls often, unlike a board whose traffic is to be counted: the status tests here wait for
// signals that the polls produce.
class Board : public ModularVuskDevice
{
public:
    explicit Board(const DeviceIndex &index) : ModularVuskDevice(index, status) { setStatusPollInterval(50); }
    ModularDeviceStatus status;
};

// Used by the fixture's board and its simulated unit. The SFP test brings its own index, so both
// can be registered at once.
const DeviceIndex unitIndex(0xE4, 0x51);

} // namespace

class tst_GixModules : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void buildParametersAtConnection();
    void configurationReachesTheUnit();
    void statusOfBothBlocks();
    void failedReadGivesNoStatus();
    void surplusTtlWordsAreLeftOut();
    void sfpUnitReportsItsLinks();

private:
    bool write(const ModularDeviceConfig &entry);

    SimulatedGixBoard *sim = nullptr;
    Board *board = nullptr;
    // The three lists hold the arguments of signals sent during the connection, which a test body
    // would be too late to catch.
    QList<QVariant> lumBp;
    QList<QVariant> tofBp;
    QList<QVariant> decDesBp;
    // Climbs with each write() and is not reset between tests, so a key met in the cache can't
    // stem from an earlier call.
    int key = 0;
};

// Sets up spies before the address, because the build parameters are sent while connecting. A
// signal that did not come leaves its list empty, and the size checks in
// buildParametersAtConnection() then fail.
void tst_GixModules::init()
{
    sim = new SimulatedGixBoard(unitIndex);
    SimulatedBoardRegistry::instance().add(sim);
    board = new Board(unitIndex);
    QSignalSpy connected(board, &QtVuskDevice::deviceConnected);
    QSignalSpy lum(board, &ModularVuskDevice::gix40LvdsLuminosityBpUpdated);
    QSignalSpy tof(board, &ModularVuskDevice::gix40LvdsTofTriggerBpUpdated);
    QSignalSpy decDes(board, &ModularVuskDevice::gixDecDesBpUpdated);
    board->setHostAddress(unitIndex, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(connected.wait(2000));
    lumBp = lum.isEmpty() ? QList<QVariant>() : lum.first();
    tofBp = tof.isEmpty() ? QList<QVariant>() : tof.first();
    decDesBp = decDes.isEmpty() ? QList<QVariant>() : decDes.first();
}

// The board object goes first, as it polls the simulated unit that the registry is about to drop.
void tst_GixModules::cleanup()
{
    delete board;
    board = nullptr;
    SimulatedBoardRegistry::instance().clear();
}

// Delivers an entry and waits until it is on the unit. The cache takes over the key once the
// complete write has succeeded, so after true the caller can look at the unit's registers straight
// away. A failed write shows as false after two seconds.
bool tst_GixModules::write(const ModularDeviceConfig &entry)
{
    ++key;
    board->setDeviceConfig(unitIndex, key, entry);
    return QTest::qWaitFor([&] { return board->configCacheKey == std::optional<ConfigKey>(key); }, 2000);
}

void tst_GixModules::buildParametersAtConnection()
{
    QCOMPARE(lumBp.size(), 2);
    QCOMPARE(lumBp[0].value<DeviceIndex>(), unitIndex);
    // The extra parentheses keep the macro from splitting the braced value at its commas.
    QCOMPARE(lumBp[1].value<Gix40LvdsLuminosityBuildParams>(), (Gix40LvdsLuminosityBuildParams{16, 0x00010001}));
    QCOMPARE(tofBp.size(), 2);
    QCOMPARE(tofBp[1].value<Gix40LvdsTofTriggerBuildParams>(), (Gix40LvdsTofTriggerBuildParams{4, 0x00010002, 8, 8}));
    QCOMPARE(decDesBp.size(), 2);
    QCOMPARE(decDesBp[1].value<GixDecDesBuildParams>(), (GixDecDesBuildParams{4, 10, 32, 10, 1, 0}));
    const auto ttl = board->getFirstModule<GixTtlIoControlModule>();
    QVERIFY(ttl);
    QCOMPARE(ttl->connectorCount(), std::optional<quint16>(6));
    // The startup words were read from the unit during the connection, one for each of its 6
    // connectors.
    QCOMPARE(ttl->startupConfig->size(), 6);
}

// Gives each block distinct values, so that a mix-up between modules or blocks would show. The
// second write then checks that flags are taken back, not merely set.
void tst_GixModules::configurationReachesTheUnit()
{
    ModularDeviceConfig entry;
    entry.index = unitIndex;
    entry.run = true;
    entry.gixTofTtlLogicOr = true;
    // A shaper value followed by the channel enables for the first two modules. Bit 0 is the first
    // channel: {true, false, true} becomes 1 + 4 = 0x5, and {false, true} becomes 0x2.
    entry.gix40LvdsTofModules = {{5, {true, false, true}}, {7, {false, true}}};
    entry.gix40LvdsLumShaper = 9;
    // Bits 0, 1 and 3 give 1 + 2 + 8 = 0xB.
    entry.gix40LvdsLumEn = {true, true, false, true};
    entry.gixTtlIoConfig = {reg_gix_ttl_io_t{0x8002}, reg_gix_ttl_io_t{0x0003}};
    entry.gixDecDesReset = {true, false, false, true, true}; // one more than the unit's four links
    QVERIFY(write(entry));
    QCOMPARE(sim->decDes().resets(), (QVector<bool>{true, false, false, true}));
    QCOMPARE(sim->tofControl(), quint16(Gix40LvdsTofTriggerModule::CTRL_RUN | Gix40LvdsTofTriggerModule::CTRL_LOGIC_OR));
    QCOMPARE(sim->tofShaper(0), quint16(5));
    QCOMPARE(sim->tofEnableMask(0), 0x5u);
    QCOMPARE(sim->tofShaper(1), quint16(7));
    QCOMPARE(sim->tofEnableMask(1), 0x2u);
    QCOMPARE(sim->luminosityShaper(), quint16(9));
    QCOMPARE(sim->luminosityEnableMask(), quint64(0xB));
    QCOMPARE(sim->ttlWords().mid(0, 2), (QVector<quint16>{0x8002, 0x0003}));

    entry.run = false;
    entry.gixTofTtlLogicOr = false;
    QVERIFY(write(entry));
    // With run and the OR logic both off, no bit of the control word may be left over from the
    // first write.
    QCOMPARE(sim->tofControl(), quint16(0));
}

void tst_GixModules::statusOfBothBlocks()
{
    Gix40LvdsTofTriggerModStatus module;
    // The shift binds tighter than the OR, so bits 35 and 0 are set. Bit 35 lies beyond 32 bits
    // and would be lost if the state were read too short.
    module.state = quint64(1) << 35 | 1;
    for (int r = 0; r < 16; ++r)
        module.counters << quint32(1000 + r);
    // Module 2 of 4 is set, so a wrong stride or order between modules would put the values
    // elsewhere.
    sim->setTofModuleStatus(2, module);
    Gix40LvdsLuminosityStatus lum;
    lum.state = 0x8001;
    // Channel 1 gets 0x10003 and channel 2 gets 0x20003. Both halves of these counters matter, so
    // swapped or missing words would be noticed.
    for (int ch = 0; ch < 16; ++ch)
        lum.counters << quint32(0x10000 * ch + 3);
    sim->setLuminosityStatus(lum);

    QSignalSpy tofStatus(board, &ModularVuskDevice::gix40LvdsTofTriggerStatusUpdated);
    QSignalSpy lumStatus(board, &ModularVuskDevice::gix40LvdsLuminosityStatusUpdated);
    QVERIFY(tofStatus.wait(2000));
    // The signal may already have come while the line above waited. QTRY_VERIFY accepts that,
    // whereas wait() would insist on a new one.
    QTRY_VERIFY(!lumStatus.isEmpty());
    const auto tof = tofStatus.last().at(1).value<Gix40LvdsTofTriggerStatus>();
    QCOMPARE(tof.size(), 4);
    QCOMPARE(tof.at(2), module);
    QCOMPARE(lumStatus.last().at(0).value<DeviceIndex>(), unitIndex);
    QCOMPARE(lumStatus.last().at(1).value<Gix40LvdsLuminosityStatus>(), lum);
}

// First shows that luminosity status arrives normally, then breaks one register of that block. The
// TOF status must go on while the luminosity status stops and its value is emptied.
void tst_GixModules::failedReadGivesNoStatus()
{
    QSignalSpy tofStatus(board, &ModularVuskDevice::gix40LvdsTofTriggerStatusUpdated);
    QSignalSpy lumStatus(board, &ModularVuskDevice::gix40LvdsLuminosityStatusUpdated);
    QVERIFY(lumStatus.wait(2000));
    sim->failAddress(quint16(SimulatedGixBoard::wordBase(SimulatedGixBoard::LuminosityAddr)
                             + Gix40LvdsLuminosityModule::REG_STATE));
    // A status read runs whole between two events of this thread: every one from here meets the fault.
    lumStatus.clear();
    tofStatus.clear();
    // Two further TOF updates prove that polls kept running, so the missing luminosity signal is
    // not just a matter of time.
    QVERIFY(tofStatus.wait(2000));
    QVERIFY(tofStatus.wait(2000));
    QCOMPARE(lumStatus.count(), 0);
    QVERIFY(!board->status.gix40LvdsLuminosityStatus);
}

void tst_GixModules::surplusTtlWordsAreLeftOut()
{
    ModularDeviceConfig entry;
    entry.index = unitIndex;
    // The low bits carry the position, 0x8000 to 0x8007, which shows that the first six words are
    // kept in order and the last two dropped.
    for (int n = 0; n < 8; ++n)
        entry.gixTtlIoConfig.append(reg_gix_ttl_io_t{quint16(0x8000 | n)});
    // Has to exist before the write, since the message about the surplus words is logged during
    // it.
    MessageCapture log;
    QVERIFY(write(entry));
    QVERIFY(log.contains(QStringLiteral("GixTtlIoControl: 8 words for 6 connectors, the last 2 left out")));
    QCOMPARE(sim->ttlWords(), (QVector<quint16>{0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005}));
}

// Brings up a unit of the other kind next to the fixture's own and follows its links from the
// build parameters to the first polled status.
void tst_GixModules::sfpUnitReportsItsLinks()
{
    const DeviceIndex sfpIndex(0xE5, 0x52);
    auto *sfpSim = new SimulatedGixBoard(sfpIndex);
    SimulatedBoardRegistry::instance().add(sfpSim);
    // Local, so it is destroyed when the test returns, before cleanup() clears the registry.
    Board sfp(sfpIndex);
    QSignalSpy connected(&sfp, &QtVuskDevice::deviceConnected);
    QSignalSpy trigBp(&sfp, &ModularVuskDevice::gix16SfpTrigBpUpdated);
    QSignalSpy decDesBpSpy(&sfp, &ModularVuskDevice::gixDecDesBpUpdated);
    QSignalSpy links(&sfp, &ModularVuskDevice::gixDecDesStatusUpdated);
    sfp.setHostAddress(sfpIndex, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(connected.wait(2000));
    QCOMPARE(trigBp.count(), 1);
    QCOMPARE(trigBp.first().at(1).value<Gix16SfpTriggerBuildParams>().nch, quint16(16));
    QCOMPARE(decDesBpSpy.first().at(1).value<GixDecDesBuildParams>().nch, quint16(16));
    QVERIFY(links.wait(2000));
    const auto status = links.last().at(1).value<GixDecDesStatus>();
    QCOMPARE(status.size(), 16);
    QVERIFY(status.at(0).isOk());
    // Link 13 is down in the simulation, so a status that merely reported success for all links
    // would fail here.
    QVERIFY(!status.at(13).isOk());
    QVERIFY(!sfp.status.gix40LvdsTofTriggerStatus); // no TOF block on this kind
}

QTEST_GUILESS_MAIN(tst_GixModules)
#include "tst_GixModules.moc"
