// The board object against simulated units: the start-up TTL setting at every connection (from the
// module with the lowest number), none from a unit without the block, and the pre-run reset.

#include "WoxGixDevice.h"

#include "SimulatedUnitFixture.h"

#include <qem-daq/device/modules/GixTtlIoControlModule.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedGixBoard.h>

#include <QSignalSpy>
#include <QtTest>


namespace {

GixTtlIoControlConfig words(const QVector<quint16> &values)
{
    GixTtlIoControlConfig config;
    for (quint16 value : values)
        config.append(reg_gix_ttl_io_t{value});
    return config;
}

using Unit = SimulatedUnitFixture<WoxGixDevice>;

} // namespace

// Every case wraps one simulated unit in a Unit and drives the board object through connect. Where
// the start-up report matters, a signal spy is attached before connect, because the report is sent
// while the connection is made and a later spy would miss it. Expected settings are built with the
// words helper, so whole lists are compared, length and order included.
class tst_WoxGixDevice : public QObject
{
    Q_OBJECT

private slots:
    void reportsTheStartupSettingAtEveryConnection_data();
    void reportsTheStartupSettingAtEveryConnection();
    void lowestModuleNumberWins();
    void unitWithoutTheBlockReportsNothing();
    void preRunResetPresetsTheEventNumber();
};

void tst_WoxGixDevice::reportsTheStartupSettingAtEveryConnection_data()
{
    // The kind is the first half of the device index, so both rows run the same steps on the two
    // unit kinds.
    QTest::addColumn<quint8>("kind");
    QTest::newRow("40-LVDS") << quint8(0xE4);
    QTest::newRow("16-SFP") << quint8(0xE5);
}

void tst_WoxGixDevice::reportsTheStartupSettingAtEveryConnection()
{
    QFETCH(quint8, kind);
    Unit unit(new SimulatedGixBoard(DeviceIndex(kind, 0x31)));
    // The cast is valid because the object handed to the Unit one line above is a
    // SimulatedGixBoard. It is needed to reach setTtlStartup.
    auto *sim = static_cast<SimulatedGixBoard *>(unit.sim);
    sim->setTtlStartup({0x0002, 0x8001, 0x0005});
    QSignalSpy reports(unit.device.get(), &WoxGixDevice::ttlIoStartupCfg);
    QVERIFY(unit.connect());
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.first().at(0).value<DeviceIndex>(), unit.index);
    QCOMPARE(reports.first().at(1).value<GixTtlIoControlConfig>(), words({0x0002, 0x8001, 0x0005}));

    // Every reconnection reports again, with what the unit holds then.
    sim->setTtlStartup({0x8003});
    // Both spies must exist before the unit goes offline, otherwise a quick loss or return would
    // pass unseen and the waits would time out.
    QSignalSpy lost(unit.device.get(), &QtVuskDevice::deviceDisconnected);
    QSignalSpy back(unit.device.get(), &QtVuskDevice::deviceConnected);
    // A short interval makes the retry happen well within the 5000 ms waits.
    unit.device->setReconnectInterval(20);
    sim->setOnline(false);
    QVERIFY(lost.wait(5000));
    sim->setOnline(true);
    QVERIFY(back.wait(5000));
    // The count is cumulative: one report from the first connection and one from the second. The
    // new list has one word instead of three, so a stale or merged report would fail the
    // comparison.
    QCOMPARE(reports.count(), 2);
    QCOMPARE(reports.last().at(1).value<GixTtlIoControlConfig>(), words({0x8003}));
}

void tst_WoxGixDevice::lowestModuleNumberWins()
{
    // A second block listed after the first: its module gets the higher number.
    auto *sim = new SimulatedGixBoard(DeviceIndex(0xE4, 0x32));
    // This is a byte address, while setReg takes the number of a 16-bit register. The block
    // therefore spans 2 × REG_COUNT bytes, with an inclusive end, and its first register is 0x6000
    // / 2 = 0x3000.
    const quint64 second = 0x6000;
    sim->addSdbDevice(QemSdbIds::GixTtlIoControl, second, second + 2 * GixTtlIoControlModule::REG_COUNT - 1,
                      QStringLiteral("GixTtlIoControl"));
    sim->setReg(quint16(second / 2 + GixTtlIoControlModule::REG_NCONN), 1);
    // The second block holds one word, 0x8007, which differs from both words of the first, so the
    // report shows which block it came from.
    sim->setReg(quint16(second / 2 + GixTtlIoControlModule::REG_STARTUP), 0x8007);
    sim->setTtlStartup({0x0001, 0x0002});
    Unit unit(sim);
    QSignalSpy reports(unit.device.get(), &WoxGixDevice::ttlIoStartupCfg);
    QVERIFY(unit.connect());
    // Without this check the test would also pass if the second block had not been recognised at
    // all.
    QCOMPARE(unit.device->getModules<GixTtlIoControlModule>().size(), 2);
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.first().at(1).value<GixTtlIoControlConfig>(), words({0x0001, 0x0002}));
}

void tst_WoxGixDevice::unitWithoutTheBlockReportsNothing()
{
    const DeviceIndex index(0xE5, 0x33);
    Unit unit(SimulatedBoardFactory::createGeneric(index));
    QSignalSpy reports(unit.device.get(), &WoxGixDevice::ttlIoStartupCfg);
    QVERIFY(unit.connect());
    QCOMPARE(reports.count(), 0);
}

void tst_WoxGixDevice::preRunResetPresetsTheEventNumber()
{
    Unit unit(new SimulatedGixBoard(DeviceIndex(0xE4, 0x34)));
    QVERIFY(unit.connect());
    unit.device->preRunReset(QVariant(4242));
    QCOMPARE(unit.sim->eventCounter(), 4242u);
    // The counter is moved off 4242 first. A second preset of the old number, or a reset to zero,
    // would then show as something other than 17.
    unit.sim->setEventCounter(17);
    unit.device->preRunReset(QVariant()); // a local run: nothing preset
    QCOMPARE(unit.sim->eventCounter(), 17u);
}

QTEST_GUILESS_MAIN(tst_WoxGixDevice)
#include "tst_WoxGixDevice.moc"
