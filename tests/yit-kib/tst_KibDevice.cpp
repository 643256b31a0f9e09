// The board object against the simulated controller, read from the board's journal: the reset pulse
// at connection, the configuration write (physical-trigger block, then control register 0x40 with
// the soft-run bit of the cache, cleared by a configuration whose run flag is clear), the strobe before every status read, the soft reset that writes
// the configuration again, the announcement of the channel counts and the report of a lost board.

#include "ConnectionAttempts.h"
#include "KibBoardFixture.h"

#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

using namespace kibfixture;

namespace {

ModularDeviceConfig entry(quint8 runEn, quint16 matchWin = 7)
{
    ModularDeviceConfig c;
    c.kibCoreConfig.matchWin = matchWin;
    c.kibCoreConfig.channels[3].reducFactor = 5;
    c.kibCoreConfig.rcTrig.runEn = runEn;
    return c;
}

} // namespace

class tst_KibDevice : public QObject
{
    Q_OBJECT
private slots:
    void connectionPulsesResetAndAnnounces();
    void configurationWrite();
    void statusReadStrobes_data();
    void statusReadStrobes();
    void freshBoardStaysOutOfSoftRun();
    void softRunEndsWithTheWriteThatClearsIt();
    void softResetWritesConfigurationAgain();
    void notConnectedWritesNothing();
    void withoutPhysicalTriggerBlock();
    void preRunResetClearsCounters();
    void lostBoardReportedOnce();
    void failedReadEmitsNothing();
};

void tst_KibDevice::connectionPulsesResetAndAnnounces()
{
    Board b;
    QSignalSpy info(b.device.get(), &KibDevice::deviceInfoUpdated);
    QVERIFY(b.connect());
    QCOMPARE(b.device->objectName(), QStringLiteral("YIT-KIB-21"));
    const QList<Write> writes = writesTo(*b.sim, KibDevice::REG_CONTROL);
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0].data, quint16(1));
    QCOMPARE(writes[1].data, quint16(0));
    QCOMPARE(writes[0].entry, writes[1].entry); // one batch
    QCOMPARE(b.kib()->resetCount(), 1);
    QCOMPARE(info.size(), 1);
    QCOMPARE(info[0][0].value<DeviceIndex>(), b.index);
    QCOMPARE(info[0][1].value<ushort>(), ushort(2));
    QCOMPARE(info[0][2].value<ushort>(), ushort(16));
}

void tst_KibDevice::configurationWrite()
{
    Board b;
    QVERIFY(b.connect());
    b.sim->clearJournal();
    // First write: the cache is invalid, the soft run stays off whatever the entry says.
    QVERIFY(b.deliverAsIs(entry(1), 1));
    QCOMPARE(controlWrites(*b.sim), QVector<quint16>{0x0000});
    const quint16 matchWinReg = quint16(b.kib()->physicalTriggerBase() + PhysicalTriggerModule::REG_MATCH_WIN);
    QVERIFY(writesTo(*b.sim, matchWinReg).first().entry < writesTo(*b.sim, KibDevice::REG_CONTROL).first().entry);
    QCOMPARE(b.kib()->writtenConfig().matchWin, quint16(7));
    QCOMPARE(b.kib()->writtenConfig().channels[3].reducFactor, quint16(5));
    QVERIFY(b.device->configCacheValid);

    // Run 1 cached, 0 new: the write that clears the run flag ends the soft run at once.
    b.sim->clearJournal();
    QVERIFY(b.deliverAsIs(entry(0, 8), 2));
    QCOMPARE(controlWrites(*b.sim), QVector<quint16>{0x0000});
    QCOMPARE(b.kib()->writtenConfig().matchWin, quint16(8));
    b.sim->clearJournal();
    QVERIFY(b.deliverAsIs(entry(1, 9), 3));
    QCOMPARE(controlWrites(*b.sim), QVector<quint16>{0x0000});
}

void tst_KibDevice::statusReadStrobes_data()
{
    QTest::addColumn<int>("runEn");
    QTest::addColumn<QVector<quint16>>("control");
    QTest::newRow("run flag 0") << 0 << QVector<quint16>{0x0000, 0x0002};
    QTest::newRow("run flag 1") << 1 << QVector<quint16>{0x8000, 0x8002};
}

void tst_KibDevice::statusReadStrobes()
{
    QFETCH(int, runEn);
    QFETCH(QVector<quint16>, control);
    Board b;
    QVERIFY(b.connect());
    QVERIFY(b.deliverAsIs(entry(quint8(runEn)), 1));
    b.sim->clearJournal();
    QSignalSpy status(b.device.get(), &KibDevice::statusUpdated);
    QSignalSpy counters(b.device.get(), &KibDevice::countersUpdated);
    QStringList order;
    connect(b.device.get(), &KibDevice::statusUpdated, this, [&] { order << "status"; });
    connect(b.device.get(), &KibDevice::countersUpdated, this, [&] { order << "counters"; });
    QVERIFY(b.device->readStatus());
    const QList<Write> writes = writesTo(*b.sim, KibDevice::REG_CONTROL);
    QCOMPARE(controlWrites(*b.sim), control);
    QCOMPARE(writes[0].entry, writes[1].entry);
    // The strobe precedes the reads of the physical-trigger block.
    const QList<SimulatedBoard::JournalEntry> journal = b.sim->journal();
    QCOMPARE(journal.at(writes[0].entry + 1).ops.first().addr,
             quint16(b.kib()->physicalTriggerBase() + PhysicalTriggerModule::REG_SPILL_COUNT));
    QCOMPARE(journal.last().kind, SimulatedBoard::OpKind::MemRead);
    QCOMPARE(order, QStringList({"status", "counters"}));
    const YitKibStatus got = status[0][0].value<YitKibStatus>();
    QVERIFY(got.connected);
    QCOMPARE(got.index, b.index);
    QCOMPARE(got.counters.size(), 3);
    QVERIFY(got.wrStatus.has_value());
    QVERIFY(got.sensors.has_value());
    QCOMPARE(counters[0][0].value<BaseDevCountersMap>(), got.counters);
}

void tst_KibDevice::freshBoardStaysOutOfSoftRun()
{
    // The default cache has the RC trigger's run enable set; no configuration has reached the board.
    Board b;
    QVERIFY(b.connect());
    QCOMPARE(b.device->configCache.kibCoreConfig.rcTrig.runEn, quint8(1));
    b.sim->clearJournal();
    QVERIFY(b.device->readStatus());
    QCOMPARE(controlWrites(*b.sim), (QVector<quint16>{0x0000, 0x0002}));
    QVERIFY(!b.sim->softRun());
}

void tst_KibDevice::softRunEndsWithTheWriteThatClearsIt()
{
    // A run: the run flag written, the soft run on from the next status read; the stop's write
    // switches it off before any status read, so no data follows the run.
    Board b;
    QVERIFY(b.connect());
    QVERIFY(b.deliverAsIs(entry(1), 1));
    QVERIFY(!b.sim->softRun());
    QVERIFY(b.device->readStatus());
    QVERIFY(b.sim->softRun());
    QVERIFY(b.deliverAsIs(entry(0), 2));
    QVERIFY(!b.sim->softRun());
    QVERIFY(b.device->readStatus());
    QVERIFY(!b.sim->softRun());
}

void tst_KibDevice::softResetWritesConfigurationAgain()
{
    Board b;
    QVERIFY(b.connect());
    QVERIFY(b.deliverAsIs(entry(1), 1));
    QVERIFY(b.deliverAsIs(entry(0, 11), 2));
    QCOMPARE(b.kib()->writtenConfig().matchWin, quint16(11));
    b.sim->clearJournal();
    b.device->resetAll();
    QCOMPARE(b.kib()->resetCount(), 2);
    QCOMPARE(b.kib()->writtenConfig().matchWin, PhysicalTriggerConfig().matchWin); // factory settings
    QVERIFY(!b.device->configCacheValid);
    QTRY_COMPARE(b.kib()->writtenConfig().matchWin, quint16(11));
    QCOMPARE(controlWrites(*b.sim), (QVector<quint16>{0x0001, 0x0000, 0x0000}));
    QTRY_VERIFY(b.device->configCacheValid);
}

void tst_KibDevice::notConnectedWritesNothing()
{
    Board b;
    QVERIFY(!b.device->writeConfig()); // no modules yet
    b.device->resetAll();
    b.device->softClear();
    b.device->preRunReset(QVariant());
    QVERIFY(!b.device->readStatus());
    QVERIFY(b.sim->journal().isEmpty());
    QVERIFY(!b.device->getPhyTrigModule());
}

void tst_KibDevice::withoutPhysicalTriggerBlock()
{
    // A board of this kind whose self-description lists no physical-trigger block.
    Board b(DeviceIndex(0xE3, 0x22), SimulatedBoardFactory::createGeneric(DeviceIndex(0xE3, 0x22)));
    QSignalSpy info(b.device.get(), &KibDevice::deviceInfoUpdated);
    QVERIFY(b.connect());
    QCOMPARE(controlWrites(*b.sim), (QVector<quint16>{0x0001, 0x0000}));
    QVERIFY(b.device->getPhyTrigModule());
    QVERIFY(!b.device->getPhyTrigModule()->isValid());
    QCOMPARE(info.size(), 0);
    QSignalSpy status(b.device.get(), &KibDevice::statusUpdated);
    QVERIFY(!b.device->readStatus());
    QVERIFY(!b.device->writeConfig());
    QCOMPARE(status.size(), 0);
}

void tst_KibDevice::preRunResetClearsCounters()
{
    Board b;
    QVERIFY(b.connect());
    b.sim->clearJournal();
    b.device->preRunReset(QVariant(quint64(1000)));
    const quint16 evNumStart = quint16(Sim::TrigCtrlStatAddr / 2 + TrigCtrlStatModule::REG_EV_NUM_START);
    QCOMPARE(writesTo(*b.sim, evNumStart).size(), 1);
    QCOMPARE(b.sim->eventCounter(), 1000u);
    const quint16 clear = quint16(b.kib()->physicalTriggerBase() + PhysicalTriggerModule::REG_CLEAR);
    QCOMPARE(writesTo(*b.sim, clear).size(), 1);
    QVERIFY(writesTo(*b.sim, evNumStart).first().entry < writesTo(*b.sim, clear).first().entry);
    b.sim->clearJournal();
    b.device->softClear();
    QCOMPARE(writesTo(*b.sim, clear).size(), 1);
}

void tst_KibDevice::lostBoardReportedOnce()
{
    Board b;
    QVERIFY(b.connect());
    QSignalSpy status(b.device.get(), &KibDevice::statusUpdated);
    QSignalSpy lost(b.device.get(), &QtVuskDevice::deviceDisconnected);
    b.device->setReconnectInterval(10);
    b.sim->setOnline(false);
    QVERIFY(lost.wait(2000));
    QCOMPARE(status.size(), 1);
    const YitKibStatus got = status[0][0].value<YitKibStatus>();
    QVERIFY(!got.connected);
    QCOMPARE(got.index, b.index);
    QVERIFY(!b.device->getPhyTrigModule());
    QVERIFY(!b.device->writeConfig());
    // Reconnection attempts while away (counted as they reach for the board) report nothing more.
    ConnectionAttempts attempts;
    QTRY_VERIFY(attempts.count() >= 5);
    QCOMPARE(status.size(), 1);

    // Back: a new module, the pulse again.
    QSignalSpy connected(b.device.get(), &QtVuskDevice::deviceConnected);
    b.sim->setOnline(true);
    QVERIFY(connected.wait(2000));
    QVERIFY(b.device->getPhyTrigModule());
    QCOMPARE(b.kib()->resetCount(), 2);

    // Let go on purpose: no lost-board report.
    b.device->disconnectDevice();
    QCOMPARE(status.size(), 1);
}

void tst_KibDevice::failedReadEmitsNothing()
{
    Board b;
    QVERIFY(b.connect());
    QSignalSpy status(b.device.get(), &KibDevice::statusUpdated);
    QSignalSpy counters(b.device.get(), &KibDevice::countersUpdated);
    b.sim->failAddress(KibDevice::REG_CONTROL);
    QVERIFY(!b.device->readStatus());
    b.sim->clearFaults();
    b.sim->failOpKind(SimulatedBoard::OpKind::MemRead);
    QVERIFY(!b.device->readStatus());
    QCOMPARE(status.size(), 0);
    QCOMPARE(counters.size(), 0);
}

QTEST_GUILESS_MAIN(tst_KibDevice)
#include "tst_KibDevice.moc"
