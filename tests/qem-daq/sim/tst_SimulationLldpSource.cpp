/*
 * Checks the path of a simulated board's announcement: a board in the process-wide registry is
 * announced by a source, and LldpDiscovery keeps what it hears in its cache and signals the
 * update. The last test carries this on through DeviceDispatcher to a board object. Most tests
 * build their own discovery, but the registry and the options are singletons, so they are reset
 * around each test. Some checks run the event loop to catch timed announcements; others look
 * straight after a call and so require delivery within it.
 */
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/sim/SimulationLldpSource.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QSignalSpy>
#include <QtTest>

namespace {

class FakeBoard : public QObject
{
    Q_OBJECT
public:
    explicit FakeBoard(const DeviceIndex &index) : index(index) {}
    DeviceIndex getDeviceIndex() const { return index; }
    QList<QHostAddress> received;

public slots:
    void setHostAddress(const DeviceIndex &, const QHostAddress &address, int) { received.append(address); }

private:
    DeviceIndex index;
};

// A set folds repeated announcements of one board together, so a test can compare who was
// announced without knowing how often.
QSet<DeviceIndex> announcedIndexes(const QSignalSpy &spy)
{
    QSet<DeviceIndex> result;
    for (const auto &args : spy)
        result.insert(args.at(0).value<LldpInfo>().index);
    return result;
}

const DeviceIndex first(0xD8, 0x1A);
const DeviceIndex second(0xD8, 0x1B);

} // namespace

class tst_SimulationLldpSource : public QObject
{
    Q_OBJECT

private slots:
    void init() { SimulatedBoardRegistry::instance().clear(); }
    // Qt Test runs this even when a QVERIFY has returned early from the test, so a failure leaves
    // no boards or simulate option for the next one.
    void cleanup()
    {
        SimulatedBoardRegistry::instance().clear();
        FrameworkOptions::instance().simulate.clear();
    }

    void announcesRegisteredBoards();
    void newBoardHeardAtOnce();
    void offlineAndRemovedBoardsAreNotAnnounced();
    void instanceHearsSimulatedBoards();
    void simulatedBoardReachesItsBoardObject();
};

void tst_SimulationLldpSource::announcesRegisteredBoards()
{
    auto *board = new SimulatedBoard(first);
    SimulatedBoardRegistry::instance().add(board);

    LldpDiscovery discovery;
    QSignalSpy spy(&discovery, &LldpDiscovery::cacheUpdated);
    discovery.addSource(new SimulationLldpSource);
    // wait() counts only signals that arrive after it is called, so an update must come through
    // the event loop within the second.
    QVERIFY(spy.wait(1000));

    const LldpInfo info = discovery.getCache().value(first);
    QCOMPARE(info.index, first);
    QCOMPARE(info.hostAddress, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(info.port, board->port());
    QCOMPARE(info.systemName, board->systemName());
    QCOMPARE(info.firmwareVersion, board->firmwareVersion());
    // The ttl is scaled by 1000 to compare it with an interval in milliseconds.
    QVERIFY(info.ttl * 1000 > SimulationLldpSource::announceIntervalMs); // repeats keep it alive
}

void tst_SimulationLldpSource::newBoardHeardAtOnce()
{
    LldpDiscovery discovery;
    discovery.addSource(new SimulationLldpSource);
    QSignalSpy spy(&discovery, &LldpDiscovery::cacheUpdated);
    SimulatedBoardRegistry::instance().add(new SimulatedBoard(second));
    // No event loop runs between add() and this check, so the update must be delivered inside
    // add() itself.
    QCOMPARE(spy.size(), 1);
    QVERIFY(discovery.getCache().contains(second));
}

void tst_SimulationLldpSource::offlineAndRemovedBoardsAreNotAnnounced()
{
    auto &registry = SimulatedBoardRegistry::instance();
    auto *offline = new SimulatedBoard(first);
    registry.add(offline);
    registry.add(new SimulatedBoard(second));
    const DeviceIndex third(0xD8, 0x1C);
    registry.add(new SimulatedBoard(third));

    auto *source = new SimulationLldpSource;
    LldpDiscovery discovery;
    discovery.addSource(source);
    offline->setOnline(false);
    registry.remove(third);

    // Set up after the board changes, so announcements made before them are not counted.
    QSignalSpy spy(source, &LldpDiscoverySource::announced);
    // One announcement could miss a board that is still repeated; two intervals plus 500 ms leave
    // room for a second.
    QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 2, 2 * SimulationLldpSource::announceIntervalMs + 500);
    QCOMPARE(announcedIndexes(spy), QSet<DeviceIndex>{second});

    spy.clear();
    offline->setOnline(true); // back: heard at once
    QVERIFY(announcedIndexes(spy).contains(first));
}

void tst_SimulationLldpSource::instanceHearsSimulatedBoards()
{
    LldpDiscovery *discovery = LldpDiscovery::instance();
    QVERIFY(discovery->findChild<SimulationLldpSource *>() != nullptr);
    QSignalSpy spy(discovery, &LldpDiscovery::cacheUpdated);
    SimulatedBoardRegistry::instance().add(new SimulatedBoard(first));
    // A lower bound, since this discovery is shared by the process and not built here.
    QVERIFY(spy.size() >= 1);
    QVERIFY(discovery->getCache().contains(first));
}

void tst_SimulationLldpSource::simulatedBoardReachesItsBoardObject()
{
    // The road of a board made with --simulate: registry, discovery, dispatcher, the device list
    // (enabled), and the host address to the board object made for it.
    FrameworkOptions::instance().simulate = QStringLiteral("D8:1A");
    SimulatedBoardRegistry::instance().add(new SimulatedBoard(first));
    LldpDiscovery discovery;
    discovery.addSource(new SimulationLldpSource);
    DeviceDispatcher dispatcher;
    // Must match the first number of the index, 0xD8 in D8:1A.
    dispatcher.setDeviceIdFilter({0xD8});
    discovery.subscribe_internal(&dispatcher, {});

    QSignalSpy listSpy(&dispatcher, &DeviceDispatcher::deviceListChanged);
    QVERIFY(listSpy.wait(2000));
    QCOMPARE(dispatcher.getDeviceList().getEnabled(), QSet<DeviceIndex>{first});

    FakeBoard board(first);
    dispatcher.subscribeHostAddressUpdates(&board);
    dispatcher.tryConnect(first);
    // Runs the event loop while polling, so an address delivered later still counts.
    QTRY_VERIFY(!board.received.isEmpty());
    QCOMPARE(board.received.first(), QHostAddress(QHostAddress::LocalHost));
}

QTEST_GUILESS_MAIN(tst_SimulationLldpSource)
#include "tst_SimulationLldpSource.moc"
