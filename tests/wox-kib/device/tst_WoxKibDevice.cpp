// The controller's board object against a simulated controller: the start-up values it reports
// once its modules are initialised, in their order; the soft-run wrap around every configuration
// write; and the pre-run reset.

#include "WoxKibDevice.h"

#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Sim = SimulatedWoxKibBoard;

// Module base plus register offset gives an address in the same form as the journal's op.addr and
// the argument of failAddress(), so it serves both for comparing and for making a register fail.
quint16 softRunReg()
{
    return quint16(Sim::wordBase(Sim::TrigCtrlAddr) + TrigCtrlStatModule::REG_CTRL);
}

quint16 woxKibReg(quint16 offset)
{
    return quint16(Sim::wordBase(Sim::WoxKibAddr) + offset);
}

quint16 ttlReg(quint16 offset)
{
    return quint16(Sim::wordBase(Sim::Ek24TtlIoAddr) + offset);
}

// The writes the board took, in order, as "ctrl=<value>" for the soft-run register and
// "cfg" for one of the trigger-logic block.
QStringList writeTrace(const SimulatedBoard &sim)
{
    // Adjacent trigger-logic writes collapse into one "cfg": a soft-run write of 0 followed by
    // three trigger-logic registers gives {"ctrl=0", "cfg"}. Soft-run writes are not merged, and
    // writes to other addresses leave no mark.
    QStringList trace;
    for (const SimulatedBoard::JournalEntry &entry : sim.journal())
        for (const SimulatedBoard::JournalOp &op : entry.ops) {
            // Reads and entries that failed are left out, so a refused register write does not
            // show up in the trace.
            if (!entry.ok || op.mode != tarnu::OpMode::Write)
                continue;
            if (op.addr == softRunReg())
                trace << QStringLiteral("ctrl=%1").arg(op.data);
            else if (op.addr >= woxKibReg(0) && op.addr < woxKibReg(WoxKibModule::REG_COUNT)
                     && (trace.isEmpty() || trace.last() != QLatin1String("cfg")))
                trace << QStringLiteral("cfg");
        }
    return trace;
}

} // namespace

// Each test, and each data row, gets a new simulated board and a new device from init(). A test
// connects them through connectBoard(), acts on the device and reads the outcome from the device's
// signals or from the simulated board's journal and registers.
class tst_WoxKibDevice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startupValuesInOrder_data();
    void startupValuesInOrder();
    void softRunAroundTheWrite_data();
    void softRunAroundTheWrite();
    void failedSoftRunSwitchStillWritesAndFails();
    void preRunResetPresetsTheEventCounter();

private:
    bool connectBoard();

    const DeviceIndex index{0xE6, 7};
    // Handed to the registry in init() and not deleted here. After cleanup() has cleared the
    // registry it must not be used until init() sets it again.
    Sim *sim = nullptr;
    std::unique_ptr<WoxKibDevice> board;
};

void tst_WoxKibDevice::init()
{
    sim = new Sim(index);
    SimulatedBoardRegistry::instance().add(sim);
    board = std::make_unique<WoxKibDevice>(index);
    // A long interval keeps periodic status polls from mixing with the accesses and signals a test
    // looks at.
    board->setStatusPollInterval(100000);
}

void tst_WoxKibDevice::cleanup()
{
    // The device goes first, so it does not outlive the simulated board it talks to.
    board.reset();
    SimulatedBoardRegistry::instance().clear();
}

bool tst_WoxKibDevice::connectBoard()
{
    QSignalSpy connected(board.get(), &QtVuskDevice::deviceConnected);
    board->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
    // wait() counts emissions from the moment it starts, so deviceConnected has to arrive through
    // the event loop and not from inside setHostAddress(). If it does not come within 2 s the
    // result is false.
    return connected.wait(2000);
}

void tst_WoxKibDevice::startupValuesInOrder_data()
{
    QTest::addColumn<QVector<quint16>>("unreadable");
    QTest::addColumn<QStringList>("reported");
    const QStringList all{"sfp bp", "kib bp 16/8", "ttl startup 8", "ttl bp 8"};
    QTest::newRow("every value") << QVector<quint16>{} << all;
    QTest::newRow("no controller build parameters")
        << QVector<quint16>{woxKibReg(WoxKibModule::REG_BP_NCH)} << QStringList{"sfp bp", "ttl startup 8", "ttl bp 8"};
    // Two entries vanish here: without the TTL build parameters the start-up words are not
    // reported either.
    QTest::newRow("no TTL build parameters")
        << QVector<quint16>{ttlReg(Ek24TtlIoModule::REG_BP_NCH)} << QStringList{"sfp bp", "kib bp 16/8"};
    // The reverse does not hold: unreadable start-up words leave the TTL build parameters
    // reported.
    QTest::newRow("no TTL start-up words")
        << QVector<quint16>{ttlReg(Ek24TtlIoModule::REG_STARTUP)} << QStringList{"sfp bp", "kib bp 16/8", "ttl bp 8"};
}

void tst_WoxKibDevice::startupValuesInOrder()
{
    QFETCH(QVector<quint16>, unreadable);
    QFETCH(QStringList, reported);
    // The registers are made to fail before connecting, because the values are read during
    // start-up.
    for (quint16 addr : unreadable)
        sim->failAddress(addr);
    // Four signals feed one list, which makes their order relative to each other comparable.
    QStringList seen;
    connect(board.get(), &ModularVuskDevice::gix16SfpTrigBpUpdated, this, [&](const DeviceIndex &from) {
        // A failing QCOMPARE returns from the lambda, not from the test function: the failure is
        // recorded and the entry stays out of the list.
        QCOMPARE(from, index);
        seen << "sfp bp";
    });
    connect(board.get(), &WoxKibDevice::woxKibBpUpdated, this, [&](const DeviceIndex &from, const WoxKibBuildParams &bp) {
        QCOMPARE(from, index);
        seen << QStringLiteral("kib bp %1/%2").arg(bp.nch).arg(bp.nPhyTrig);
    });
    connect(board.get(), &WoxKibDevice::ek24TtlIoStartupCfgUpdated, this,
            [&](const DeviceIndex &from, const Ek24TtlIoConfig &words) {
                QCOMPARE(from, index);
                QCOMPARE(words.value(1).value, quint16(0x0102));
                seen << QStringLiteral("ttl startup %1").arg(words.size());
            });
    connect(board.get(), &WoxKibDevice::ek24TtlIoBpUpdated, this, [&](const DeviceIndex &from, const Ek24TtlIoBuildParams &bp) {
        QCOMPARE(from, index);
        seen << QStringLiteral("ttl bp %1").arg(bp.nch);
    });
    QVERIFY(connectBoard());
    // Compared without further waiting: every value has to be reported by the time connectBoard()
    // returns.
    QCOMPARE(seen, reported);
}

void tst_WoxKibDevice::softRunAroundTheWrite_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("stopped board: off before, not on after") << false << QStringList{"ctrl=0", "cfg"};
    QTest::newRow("running board: on after only") << true << QStringList{"cfg", "ctrl=1"};
}

void tst_WoxKibDevice::softRunAroundTheWrite()
{
    QFETCH(bool, run);
    QFETCH(QStringList, trace);
    QVERIFY(connectBoard());
    // Drops the writes made while connecting, so the trace starts with writeConfig().
    sim->clearJournal();
    board->config.run = run;
    board->config.woxKibConfig.eastLogic = 1;
    QVERIFY(board->writeConfig());
    QCOMPARE(writeTrace(*sim), trace);
    QCOMPARE(sim->softRun(), run);
}

void tst_WoxKibDevice::failedSoftRunSwitchStillWritesAndFails()
{
    QVERIFY(connectBoard());
    sim->clearJournal();
    // Set after connecting, so that the failure meets the configuration write and not the
    // start-up.
    sim->failAddress(softRunReg());
    board->config.woxKibConfig.westLogic = 0;
    QVERIFY(!board->writeConfig());
    QCOMPARE(sim->woxKibConfig().westLogic, 0);
    // The refused switch is missing from the trace because writeTrace() skips failed entries; the
    // "cfg" shows that the write went on after it.
    QCOMPARE(writeTrace(*sim), QStringList{"cfg"});
}

void tst_WoxKibDevice::preRunResetPresetsTheEventCounter()
{
    QVERIFY(connectBoard());
    board->preRunReset(QVariant(quint64(1234)));
    QCOMPARE(sim->eventCounter(), quint32(1234));
    // An invalid variant carries no event number, and the counter keeps 1234 instead of going to
    // 0.
    board->preRunReset(QVariant());
    QCOMPARE(sim->eventCounter(), quint32(1234));
}

QTEST_GUILESS_MAIN(tst_WoxKibDevice)
#include "tst_WoxKibDevice.moc"
