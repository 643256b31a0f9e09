// The board manager in the process, wired as the program wires it: it follows the enabled-device
// list (boards joining, leaving, enabled again), makes each board with its companion and links,
// and hands host addresses to board objects made after discovery heard of their boards.

#include "KivraInProcess.h"

#include "MessageCapture.h"

#include <qem-daq/device/AdcDeviceProxy.h>
#include <qem-daq/device/DecodedData.h>

#include <QPointer>

#include <memory>
#include <vector>

class TestTarvelDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyEnabledBoardGetsItsPairAndLinks();
    void equalListChangesNothing();
    void disablingReleasesAndReEnablingMakesAFreshPair();
    void boardAppearingLaterJoinsAndConnects();

private:
    void setEnabled(const DeviceIndex &index, bool enabled);
    std::unique_ptr<KivraInProcess> m_program;
};

void TestTarvelDeviceManager::init()
{
    m_program = std::make_unique<KivraInProcess>(3);
    QVERIFY(m_program->waitStarted());
}

void TestTarvelDeviceManager::cleanup()
{
    m_program.reset();
}

void TestTarvelDeviceManager::setEnabled(const DeviceIndex &index, bool enabled)
{
    m_program->commit([&](BaseDeviceAppConfig &config) { config.deviceConfigs[index].enabled = enabled; });
}

void TestTarvelDeviceManager::everyEnabledBoardGetsItsPairAndLinks()
{
    TarvelDeviceManager *manager = m_program->manager();
    QCOMPARE(manager->objectName(), QStringLiteral("KivraDevMng"));
    QCOMPARE(manager->companions.size(), 3);
    const DeviceIndex index = m_program->boards().first();
    AdcDeviceProxy *companion = manager->companions.value(index).data();
    TarvelDevice *board = m_program->board(index);
    QVERIFY(companion->isDataDecoderCreated());
    QCOMPARE(companion->parent(), manager);

    // Status: to the manager, the companion's mirror and the core.
    QSignalSpy statuses(manager, &TarvelDeviceManager::adcStatusUpdated);
    // Read until the board's throttle lets a status out.
    QVERIFY(QTest::qWaitFor([&] { return board->readStatus() && !statuses.isEmpty(); }, 10000));
    QCOMPARE(statuses.size(), 1);
    QVERIFY(companion->status.connected);
    QVERIFY(companion->status.oneWireArray);
    QCOMPARE(companion->status.configKey, board->status.configKey);
    QVERIFY(m_program->core->deviceStatuses.contains(index));
    // The companion mirrors its own board only.
    AdcStatus foreign(m_program->boards().last());
    foreign.connected = false;
    companion->deviceStatusUpdated(foreign);
    QVERIFY(companion->status.connected);
    QCOMPARE(companion->status.index, index);

    // The core's run and calibration signals, the state machine's calibration keys.
    emit m_program->core->preRunReset(QVariant(5000), RcRunId());
    QCOMPARE(m_program->sim(index)->eventCounter(), 5000u);
    emit board->calibrateFinished(index, 77);
    QCOMPARE(m_program->fsm()->reportedCalKeys().value(index), 77);
    // The companion's decoded stream goes nowhere without a combiner, and nothing fails.
    QVERIFY(!KivraSignalRouter::instance()->monitorCombiner);
    MessageCapture log;
    emit companion->deviceDataUpdated(DecodedData());
    QVERIFY(log.messages(QtWarningMsg).isEmpty());
    QVERIFY(log.messages(QtCriticalMsg).isEmpty());
}

void TestTarvelDeviceManager::equalListChangesNothing()
{
    TarvelDeviceManager *manager = m_program->manager();
    const auto before = manager->companions;
    DeviceIndexEnabledMap list = m_program->dispatcher()->getDeviceIndexEnabledMap();
    list.insert(DeviceIndex(0x89, 0x99), DeviceIndexEnabled(DeviceIndex(0x89, 0x99), false));
    manager->setDevices(list);
    QCOMPARE(manager->companions, before);
    // A host address for a board that is not enabled is dropped: no board is given it.
    std::vector<std::unique_ptr<QSignalSpy>> forwarded;
    for (const auto &companion : qAsConst(manager->companions))
        forwarded.push_back(std::make_unique<QSignalSpy>(companion.data(), &AdcDeviceProxy::proxySetHostAddress));
    QCOMPARE(forwarded.size(), std::size_t(3));
    manager->setHostAddress(DeviceIndex(0x89, 0x99), QHostAddress(QHostAddress::LocalHost), 0);
    for (const auto &spy : forwarded)
        QCOMPARE(spy->size(), 0);
    QCOMPARE(manager->companions, before);
}

void TestTarvelDeviceManager::disablingReleasesAndReEnablingMakesAFreshPair()
{
    TarvelDeviceManager *manager = m_program->manager();
    const QList<DeviceIndex> boards = m_program->boards();
    const DeviceIndex leaving = boards.at(1);
    QPointer<AdcDeviceProxy> old = manager->companions.value(leaving).data();
    QPointer<TarvelDevice> oldBoard = m_program->board(leaving);
    QPointer<AdcDeviceProxy> kept = manager->companions.value(boards.at(0)).data();

    setEnabled(leaving, false);
    QTRY_VERIFY(!manager->companions.contains(leaving));
    QVERIFY(old.isNull());
    QTRY_VERIFY(oldBoard.isNull()); // the companion took its board with it
    QCOMPARE(manager->companions.value(boards.at(0)).data(), kept.data());
    QTRY_COMPARE(m_program->fsm()->getState(), FsmState::Ready);
    manager->setHostAddress(leaving, QHostAddress(QHostAddress::LocalHost), 0); // ignored

    setEnabled(leaving, true);
    QTRY_VERIFY(manager->companions.contains(leaving));
    QVERIFY(manager->companions.value(leaving).data() != old.data());
    QCOMPARE(manager->companions.value(boards.at(0)).data(), kept.data());
    // The new board object gets its address again and connects; the state machine waits for it.
    QVERIFY(m_program->waitStarted(3));
}

void TestTarvelDeviceManager::boardAppearingLaterJoinsAndConnects()
{
    const DeviceIndex late(0xB6, 0x4242);
    SimulatedBoardRegistry::instance().add(new SimulatedKivraBoard(late));
    // Discovery hears of it, the device dispatcher lets it join (simulated boards join enabled),
    // the manager makes its pair, and the address known before the board object existed reaches it.
    QTRY_VERIFY_WITH_TIMEOUT(m_program->manager()->companions.contains(late), 10000);
    QVERIFY(m_program->waitStarted(4));
    QTRY_COMPARE(m_program->core->appConfig.deviceConfigs.value(late).ovikCoreConfig.nCh, 64u);
}

QTEST_GUILESS_MAIN(TestTarvelDeviceManager)
#include "tst_TarvelDeviceManager.moc"
