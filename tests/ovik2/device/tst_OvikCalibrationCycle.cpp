/*
 * Two simulated boards share one dispatcher, which is joined by signals to a calibration store. A
 * configuration is committed to both, board a is calibrated, and its result goes to the dispatcher
 * and the store and returns to the board that produced it. The order matters: the store is
 * connected and delivers before the boards are wired, and both boards must hold a complete
 * configuration before the calibration starts. Cache keys tell when a board has finished writing.
 */
#include "OvikBoardFixture.h"

#include "config/OvikConfigDispatcher.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/CalConfigDb.h>

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/Globals.h>

#include <QTemporaryDir>

using namespace ovikfixture;

// One calibration through the whole cycle: board, dispatcher, calibration store (a real SQLite
// file) and back to the boards, which apply the result to their registers.
class tst_OvikCalibrationCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void resultStoredAndHandedBack();

private:
    // Configurations flow from the dispatcher to the device, calibration results in both
    // directions. Call it once per device: the unique flag guards the two result connections
    // against doubling, but the configuration connection has no such guard.
    static void wire(OvikConfigDispatcher &dispatcher, OvikDevice *device)
    {
        connect(&dispatcher, &BaseConfigDispatcher::deviceConfigChanged, device, &ModularVuskDevice::setDeviceConfig);
        connect(&dispatcher, &OvikConfigDispatcher::calResultChanged, device, &OvikDevice::setCalResult,
                Qt::UniqueConnection);
        connect(device, &OvikDevice::calResultChanged, &dispatcher, &OvikConfigDispatcher::setCalResult,
                Qt::UniqueConnection);
    }

    // Holds the database file and removes it when the test object goes away, after the stores
    // inside the test function are closed.
    QTemporaryDir m_dir;
};

void tst_OvikCalibrationCycle::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<CalConfig>("CalConfig");
    qRegisterMetaType<CalResult>("CalResult");
    // Both stores in the test work on this path, which is how the second one can find what the
    // first one wrote.
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("cal.sqlite"));
    Globals::instance().daqModule = DaqModule::Ovik2Program;
}

void tst_OvikCalibrationCycle::cleanupTestCase()
{
    // The options are one object for the whole process, so the temporary path is taken back by
    // assigning a default-constructed set.
    FrameworkOptions::instance() = FrameworkOptions();
}

void tst_OvikCalibrationCycle::resultStoredAndHandedBack()
{
    Board a(B::Modules(B::AllModules), DeviceIndex(0xD3, 0x11));
    Board b(B::Modules(B::AllModules), DeviceIndex(0xE2, 0x22));
    // Gives each channel its own offset, from -15 mV on channel 0 to +15 mV on channel 15 in steps
    // of 2, so results assigned to the wrong channel would be noticed.
    for (int ch = 0; ch < 16; ++ch)
        a.sim->setThresholdOffset(ch, 2.0 * ch - 15.0);
    QVERIFY(a.connect());
    QVERIFY(b.connect());

    OvikConfigDispatcher dispatcher;
    CalConfigDb store;
    connect(&dispatcher, &OvikConfigDispatcher::calConfigChanged, &store, &CalConfigDb::setCalConfig);
    connect(&store, &CalConfigDb::calConfigChanged, &dispatcher, &OvikConfigDispatcher::setCalConfig);
    // Has to follow the connections above, since a signal emitted earlier would not reach the
    // dispatcher.
    store.deliver();
    wire(dispatcher, a.device.get());
    wire(dispatcher, b.device.get());

    BaseDeviceAppConfig doc;
    for (Board *board : {&a, &b}) {
        ModularDeviceConfig &entry = doc.findDevice(board->index);
        entry.enabled = true;
        entry.ovikCoreConfig.thresholds = {{0, 20}};
    }
    dispatcher.setConfig(doc);
    const ConfigKey firstKey = dispatcher.getConfigKey();
    // The write is finished some time after setConfig returns. A board that holds the committed
    // key has written the complete configuration.
    QTRY_COMPARE(a.device->configCacheKey, std::optional<ConfigKey>(firstKey));
    QTRY_COMPARE(b.device->configCacheKey, std::optional<ConfigKey>(firstKey));
    // From here on the journal of board b shows only what the calibration of board a causes.
    b.sim->clearJournal();

    QSignalSpy finished(a.device.get(), &ModularVuskDevice::calibrateFinished);
    a.device->startOvikCalibration(0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).value<ConfigKey>(), ConfigKey(0));

    // Stored under the new key, handed back to its board only.
    const CalResult result = dispatcher.getCalConfig().results.value(a.index);
    QCOMPARE(result.index, a.index);
    QCOMPARE(result.thrOffsets.size(), 16);
    QCOMPARE(store.currentCalConfig(), dispatcher.getCalConfig());
    QCOMPARE(a.device->calResult, result);
    QCOMPARE(b.device->calResult, CalResult());

    // The board's next complete write carries the result.
    QTRY_VERIFY(a.device->configCacheKey.has_value());
    for (int ch = 0; ch < 16; ++ch)
        QCOMPARE(a.sim->reg(blcOffsetReg(ch)), quint16(qint16(-qint32(result.baseline.value(ch).mean))));
    // Channel 0 has a 20 mV threshold to which the found offset is added: with -15 mV the
    // remaining 5 mV give 1935. Channel 5 has no threshold entry, so its code comes from the
    // offset alone.
    QCOMPARE(a.sim->thresholdCode(0), int((20.0 + result.thrOffsets.value(0)) / 1281.1764705882354 * 4095.0 + 1920.0));
    QCOMPARE(a.sim->thresholdCode(5), int(result.thrOffsets.value(5) / 1281.1764705882354 * 4095.0 + 1920.0));
    QVERIFY(qAbs(result.thrOffsets.value(5) - (-5.0)) < 0.5);
    // The other board was not touched by the cycle.
    QVERIFY(b.sim->writesTo(softRunReg()).isEmpty());

    // A later commit (the run starts) re-sends the record; the running boards are not paused.
    a.sim->clearJournal();
    b.sim->clearJournal();
    for (auto it = doc.deviceConfigs.begin(); it != doc.deviceConfigs.end(); ++it)
        it->run = true;
    dispatcher.setConfig(doc);
    QTRY_COMPARE(a.device->configCacheKey, std::optional<ConfigKey>(dispatcher.getConfigKey()));
    QTRY_COMPARE(b.device->configCacheKey, std::optional<ConfigKey>(dispatcher.getConfigKey()));
    // A single write of 1 means that the run was started without a 0 before it, which would have
    // been the pause.
    QCOMPARE(a.sim->writesTo(softRunReg()), QVector<quint16>{1});
    QCOMPARE(b.sim->writesTo(softRunReg()), QVector<quint16>{1});

    // The record survives in the file.
    CalConfigDb reopened;
    QSignalSpy loaded(&reopened, &CalConfigDb::calConfigChanged);
    // A second store on the same file must load the record by itself, without the dispatcher or
    // the first store passing it on.
    reopened.deliver();
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).value<CalConfig>(), dispatcher.getCalConfig());
}

QTEST_MAIN(tst_OvikCalibrationCycle)
#include "tst_OvikCalibrationCycle.moc"
