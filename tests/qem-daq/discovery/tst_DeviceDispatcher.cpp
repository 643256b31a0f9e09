/*
 * Exercises a dispatcher that sits between device-list subscribers and board objects, fed by two
 * inputs: device lists and LLDP caches. Lists and the addresses of a fresh cache go out inside the
 * call that brings them, so those results are checked at once. Unknown boards joining the list and
 * repeated addresses come on a later event loop pass, so those tests wait on a signal spy. Board
 * objects are reached through one filter each, a child of the dispatcher. The mirrors and boards
 * record what they receive, and the tests compare those records with the dispatcher's own list and
 * signals.
 */
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/discovery/DeviceDispatcher.h>

#include <MessageCapture.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A device-list subscriber such as the state machine or the configuration dispatcher.
class ListMirror : public QObject
{
    Q_OBJECT
public:
    // Echo every list received back, as a subscriber that re-announces what it holds would.
    bool echo = false;
    // Once, on receiving a list, add this board and announce the result.
    std::optional<DeviceIndex> addOnce;
    // Lists in order of arrival, so tests can check the sequence as well as the count.
    QList<DeviceIndexEnabledMap> received;

public slots:
    // Records first, then answers at most once: a pending addOnce takes precedence over echo, and
    // with neither set the mirror only listens.
    void setDeviceList(const DeviceIndexEnabledMap &list)
    {
        received.append(list);
        if (addOnce) {
            DeviceIndexEnabledMap extended = list;
            extended.insert(*addOnce, DeviceIndexEnabled(*addOnce, true));
            // Cleared before the emit, so that the extended list coming back finds nothing left to
            // add. The board is therefore added and announced a single time.
            addOnce.reset();
            emit deviceListChanged(extended);
        } else if (echo) {
            emit deviceListChanged(list);
        }
    }

signals:
    void deviceListChanged(const DeviceIndexEnabledMap &list);
};

// The same with a const signal, as the configuration dispatcher declares it.
class ConstSignalMirror : public QObject
{
    Q_OBJECT
public:
    QList<DeviceIndexEnabledMap> received;
public slots:
    void setDeviceList(const DeviceIndexEnabledMap &list) { received.append(list); }
signals:
    // A const signal has a different member pointer type from a plain one, so connecting it by
    // pointer needs its own overload or a template that accepts both.
    void deviceListChanged(const DeviceIndexEnabledMap &list) const;
};

// Stands in for a board object. The subscription call is handed no index, so the board's
// getDeviceIndex() is what ties it to its announcements.
class FakeBoard : public QObject
{
    Q_OBJECT
public:
    explicit FakeBoard(const DeviceIndex &index) : index(index) {}
    DeviceIndex getDeviceIndex() const { return index; }

    struct Address
    {
        DeviceIndex index;
        QHostAddress address;
        int port;
    };
    QList<Address> received;

public slots:
    // The parameter hides the member of the same name: the record keeps the index that was
    // announced, so an address meant for another board would show up.
    void setHostAddress(const DeviceIndex &index, const QHostAddress &address, int port)
    {
        received.append({index, address, port});
    }

private:
    DeviceIndex index;
};

// Only index, address and port are set; the other fields keep their defaults. The default address
// is the loopback one, which addressReannouncedAfterSetDeviceList compares with
// QHostAddress::LocalHost.
LldpInfo info(DeviceId kind, quint64 serial, const QString &address = QStringLiteral("127.0.0.1"), int port = 0)
{
    LldpInfo i;
    i.index = DeviceIndex(kind, serial);
    i.hostAddress = QHostAddress(address);
    i.port = port;
    return i;
}

// Key and entry carry the same index, the form in which a cache reaches lldpCacheUpdated().
LldpInfoCache cacheOf(const QList<LldpInfo> &infos)
{
    LldpInfoCache cache;
    for (const LldpInfo &i : infos)
        cache.insert(i.index, i);
    return cache;
}

// The flag of each pair says whether the board is enabled. The index is stored twice, as key and
// inside the value: {{d8a, true}} gives one entry under d8a that also names d8a.
DeviceIndexEnabledMap listOf(const QList<QPair<DeviceIndex, bool>> &entries)
{
    DeviceIndexEnabledMap list;
    for (const auto &e : entries)
        list.insert(e.first, DeviceIndexEnabled(e.first, e.second));
    return list;
}

// Runs everything already queued (and what that queues in turn), without waiting for timers.
void processQueued()
{
    // The number of rounds is fixed, so a pair of objects that kept answering each other could not
    // hang the test here.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Chosen to differ in one half at a time: d8a and d8b share the kind, d8a and e3a share the
// serial. A comparison that looked at only one half would mix up one of these pairs.
const DeviceIndex d8a(0xD8, 0x1A);
const DeviceIndex d8b(0xD8, 0x1B);
const DeviceIndex e3a(0xE3, 0x1A);

} // namespace

class tst_DeviceDispatcher : public QObject
{
    Q_OBJECT

private slots:
    // The options object is shared by the whole process. Without this, the simulated row of
    // unknownBoardsJoin would change how boards join in the tests after it.
    void cleanup() { FrameworkOptions::instance().simulate.clear(); }

    void subscribeDevicesLinksBothWays();
    void subscribeDevicesWithConstSignal();
    void setDeviceListReemitsOnlyOnChange();
    void echoingMirrorNoPingPong();
    void listChangedDuringBroadcastReachesEveryone();
    void dropsOtherKinds();
    void emptyKindFilterAdmitsAll();
    void unknownBoardsJoin_data();
    void unknownBoardsJoin();
    void joinedBoardIsAcceptedOnce();
    void addressesAnnouncedOnEveryUpdate();
    void addressReannouncedAfterSetDeviceList();
    void tryConnect();
    void tryConnectUnknownBoard();
    void hostAddressSubscription();
    void hostAddressFilterGoesWithBoard();
    void boardLeavingListIsUnsubscribed();
};

// One subscription call makes two links: the dispatcher's list goes to the mirror, and the
// mirror's list goes to the dispatcher. The count of 2 after two calls is therefore one link per
// direction, not one per call.
void tst_DeviceDispatcher::subscribeDevicesLinksBothWays()
{
    DeviceDispatcher dispatcher;
    ListMirror mirror;
    QSignalSpy dispatcherSpy(&dispatcher, &DeviceDispatcher::deviceListChanged);
    MessageCapture capture;

    dispatcher.subscribeDevices(&mirror);
    dispatcher.subscribeDevices(&mirror); // a repeat links nothing twice
    processQueued();
    // Subscribing links only and sends no list; the first delivery comes with the first change.
    QVERIFY(mirror.received.isEmpty());
    QCOMPARE(dispatcherSpy.size(), 0);
    QCOMPARE(dispatcher.connectionCount(&mirror, QStringLiteral("DeviceList")), 2);
    QCOMPARE(dispatcher.connectionLog().first().direction, QStringLiteral("<->"));
    QVERIFY(capture.contains(QStringLiteral("DeviceList")));

    const auto first = listOf({{d8a, true}});
    dispatcher.setDeviceList(first);
    QCOMPARE(mirror.received.size(), 1);
    QCOMPARE(mirror.received.first(), first);

    const auto second = listOf({{d8a, true}, {d8b, false}});
    emit mirror.deviceListChanged(second);
    QCOMPARE(dispatcher.getDeviceList(), second);
    // One signal for setDeviceList() and one for the mirror's own announcement. The mirror that
    // announced the second list gets it back like any other subscriber.
    QCOMPARE(dispatcherSpy.size(), 2);
    QCOMPARE(mirror.received.size(), 2); // the new list goes to every subscriber, once
}

void tst_DeviceDispatcher::subscribeDevicesWithConstSignal()
{
    DeviceDispatcher dispatcher;
    ConstSignalMirror mirror;
    dispatcher.subscribeDevices(&mirror);
    const auto list = listOf({{e3a, true}});
    emit mirror.deviceListChanged(list);
    QCOMPARE(dispatcher.getDeviceList(), list);
    QCOMPARE(mirror.received, QList<DeviceIndexEnabledMap>{list});
}

// The whole map is compared, flags included. The signal count runs 1, 1, 2, 3: first list, the
// same list, d8b switched on, then emptied.
void tst_DeviceDispatcher::setDeviceListReemitsOnlyOnChange()
{
    DeviceDispatcher dispatcher;
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::deviceListChanged);
    const auto list = listOf({{d8a, true}, {d8b, false}});
    dispatcher.setDeviceList(list);
    QCOMPARE(spy.size(), 1);
    dispatcher.setDeviceList(list);
    QCOMPARE(spy.size(), 1);
    dispatcher.setDeviceList(listOf({{d8a, true}, {d8b, true}})); // only a flag differs
    QCOMPARE(spy.size(), 2);
    // An empty list is an ordinary change when the held one has entries, not a request to be
    // skipped.
    dispatcher.setDeviceList({});
    QCOMPARE(spy.size(), 3);
    QVERIFY(dispatcher.getDeviceList().isEmpty());
}

// Each mirror emits the list again from inside its slot. The echo ends there because the
// dispatcher already holds an equal list by then; were the list stored only after the broadcast,
// every echo would look like a change.
void tst_DeviceDispatcher::echoingMirrorNoPingPong()
{
    DeviceDispatcher dispatcher;
    ListMirror first;
    ListMirror second;
    first.echo = true;
    second.echo = true;
    dispatcher.subscribeDevices(&first);
    dispatcher.subscribeDevices(&second);
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::deviceListChanged);

    dispatcher.setDeviceList(listOf({{d8a, true}}));
    processQueued();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(first.received.size(), 1);
    QCOMPARE(second.received.size(), 1);
}

// The adder changes the list while the first broadcast is still on its way to the observer. A
// plain nested emit would give the observer the newest list first and the stale one last, so the
// second broadcast has to follow the first.
void tst_DeviceDispatcher::listChangedDuringBroadcastReachesEveryone()
{
    DeviceDispatcher dispatcher;
    ListMirror adder;
    ListMirror observer;
    adder.addOnce = d8b;
    // Subscribed before the observer on purpose: Qt calls directly connected slots in connection
    // order, so the change happens before the observer has seen the first list.
    dispatcher.subscribeDevices(&adder);
    dispatcher.subscribeDevices(&observer);

    const auto first = listOf({{d8a, true}});
    dispatcher.setDeviceList(first);
    // Every subscriber sees both lists, in order, and ends with the newest.
    const auto newest = listOf({{d8a, true}, {d8b, true}});
    // No events are processed before these checks: both broadcasts are complete when
    // setDeviceList() returns.
    QCOMPARE(dispatcher.getDeviceList(), newest);
    QCOMPARE(observer.received, (QList<DeviceIndexEnabledMap>{first, newest}));
    QCOMPARE(adder.received, (QList<DeviceIndexEnabledMap>{first, newest}));
}

// The kind filter acts on the way in. Of the two boards heard, e3a is neither announced nor kept
// in the cache, and so it does not join the list either.
void tst_DeviceDispatcher::dropsOtherKinds()
{
    DeviceDispatcher dispatcher;
    dispatcher.setDeviceIdFilter({0xD8});
    QSignalSpy addressSpy(&dispatcher, &DeviceDispatcher::setHostAddress);
    QSignalSpy listSpy(&dispatcher, &DeviceDispatcher::deviceListChanged);

    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A), info(0xE3, 0x1A)}));
    QCOMPARE(addressSpy.size(), 1);
    QCOMPARE(addressSpy.first().at(0).value<DeviceIndex>(), d8a);
    QCOMPARE(dispatcher.getLldpCache().keys(), QList<DeviceIndex>{d8a});

    QVERIFY(listSpy.wait(1000));
    QCOMPARE(dispatcher.getDeviceList().keys(), QList<DeviceIndex>{d8a});

    // The cache has no entry for e3a, so there is no address to repeat and the count stays at the
    // one announcement of d8a.
    dispatcher.tryConnect(e3a);
    processQueued();
    QCOMPARE(addressSpy.size(), 1);
}

// No kind filter is set here, which means no restriction: both kinds are announced, one signal per
// board.
void tst_DeviceDispatcher::emptyKindFilterAdmitsAll()
{
    DeviceDispatcher dispatcher;
    QSignalSpy addressSpy(&dispatcher, &DeviceDispatcher::setHostAddress);
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A), info(0xE3, 0x1A)}));
    QCOMPARE(addressSpy.size(), 2);
}

void tst_DeviceDispatcher::unknownBoardsJoin_data()
{
    QTest::addColumn<bool>("simulated");
    QTest::newRow("real boards join disabled") << false;
    QTest::newRow("simulated boards join enabled") << true;
}

// Of three boards heard, d8a and d8c are already in the list and only d8b is new. It joins as
// disabled for a real system and as enabled for a simulated one, while d8c stays disabled in both
// rows.
void tst_DeviceDispatcher::unknownBoardsJoin()
{
    QFETCH(bool, simulated);
    FrameworkOptions::instance().simulate = simulated ? QStringLiteral("2") : QString();

    DeviceDispatcher dispatcher;
    dispatcher.setDeviceIdFilter({0xD8});
    const DeviceIndex d8c(0xD8, 0x1C);
    dispatcher.setDeviceList(listOf({{d8a, true}, {d8c, false}}));
    // Made after the list is set, so it counts nothing but the join.
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::deviceListChanged);

    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A), info(0xD8, 0x1B), info(0xD8, 0x1C)}));
    QCOMPARE(spy.size(), 0); // joins on a later pass, after deliveries already queued
    QVERIFY(spy.wait(1000));
    // The new board is added in a single change, not by one signal per board heard.
    QCOMPARE(spy.size(), 1);
    // The boards the list holds keep their flags; only the new one joins.
    const auto expected = listOf({{d8a, true}, {d8b, simulated}, {d8c, false}});
    QCOMPARE(spy.first().at(0).value<DeviceIndexEnabledMap>(), expected);
    QCOMPARE(dispatcher.getDeviceList(), expected);
}

void tst_DeviceDispatcher::joinedBoardIsAcceptedOnce()
{
    // The configuration takes the joined board and announces the list back: nothing more.
    DeviceDispatcher dispatcher;
    ListMirror configuration;
    configuration.echo = true;
    dispatcher.subscribeDevices(&configuration);
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::deviceListChanged);

    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A)}));
    QVERIFY(spy.wait(1000));
    // The board is in the list by now, so hearing it again must not start another join.
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A)})); // the next periodic update
    processQueued();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(configuration.received.size(), 1);
}

// Unlike lists, addresses are sent without comparing them to the last ones: the same cache twice
// gives two deliveries. A board that is created late or has lost its link thus gets its address
// again.
void tst_DeviceDispatcher::addressesAnnouncedOnEveryUpdate()
{
    DeviceDispatcher dispatcher;
    FakeBoard board(d8a);
    dispatcher.subscribeHostAddressUpdates(&board);
    const auto cache = cacheOf({info(0xD8, 0x1A, QStringLiteral("10.0.0.5"), 3)});
    dispatcher.lldpCacheUpdated(cache);
    dispatcher.lldpCacheUpdated(cache);
    QCOMPARE(board.received.size(), 2);
    QCOMPARE(board.received.last().address, QHostAddress(QStringLiteral("10.0.0.5")));
    QCOMPARE(board.received.last().port, 3);

    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A, QStringLiteral("10.0.0.6"), 3)}));
    QCOMPARE(board.received.last().address, QHostAddress(QStringLiteral("10.0.0.6")));
}

// A new board object subscribes after the address was last sent, and subscribing does not replay
// it. Setting a list therefore schedules a later announcement from the cache, which reaches
// objects made in between.
void tst_DeviceDispatcher::addressReannouncedAfterSetDeviceList()
{
    DeviceDispatcher dispatcher;
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A)}));
    processQueued();

    // A configuration commit enables the board; its object is made after the list arrived.
    dispatcher.setDeviceList(listOf({{d8a, true}}));
    // The same list again changes nothing, yet still falls under the announcement already pending
    // rather than adding a second.
    dispatcher.setDeviceList(listOf({{d8a, true}}));
    FakeBoard board(d8a);
    dispatcher.subscribeHostAddressUpdates(&board);
    QVERIFY(board.received.isEmpty());

    QSignalSpy spy(&dispatcher, &DeviceDispatcher::setHostAddress);
    QVERIFY(spy.wait(1000));
    processQueued();
    QCOMPARE(board.received.size(), 1); // two lists, one announcement
    QCOMPARE(board.received.first().index, d8a);
    QCOMPARE(board.received.first().address, QHostAddress(QHostAddress::LocalHost));
}

// A request is answered from the cache on a later pass, never inside the call. Only the requested
// board is announced, although the cache also holds d8b, and the port 9 arrives as it was heard.
void tst_DeviceDispatcher::tryConnect()
{
    DeviceDispatcher dispatcher;
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A, QStringLiteral("127.0.0.1"), 9), info(0xD8, 0x1B)}));
    processQueued();
    FakeBoard board(d8a);
    dispatcher.subscribeHostAddressUpdates(&board);
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::setHostAddress);

    dispatcher.tryConnect(d8a);
    QCOMPARE(spy.size(), 0);
    QVERIFY(board.received.isEmpty());
    QVERIFY(spy.wait(1000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).value<DeviceIndex>(), d8a);
    QCOMPARE(board.received.size(), 1);
    QCOMPARE(board.received.first().port, 9);
}

// With no cached address the request has nothing to send. The single delivery at the end comes
// from the update itself.
void tst_DeviceDispatcher::tryConnectUnknownBoard()
{
    DeviceDispatcher dispatcher;
    FakeBoard board(d8a);
    dispatcher.subscribeHostAddressUpdates(&board);
    dispatcher.tryConnect(d8a);
    processQueued();
    QVERIFY(board.received.isEmpty());

    // Heard later: the address follows with the discovery update.
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A)}));
    QCOMPARE(board.received.size(), 1);
}

void tst_DeviceDispatcher::hostAddressSubscription()
{
    DeviceDispatcher dispatcher;
    FakeBoard first(d8a);
    FakeBoard sameSerialOtherKind(e3a);
    MessageCapture capture;
    dispatcher.subscribeHostAddressUpdates(&first);
    dispatcher.subscribeHostAddressUpdates(&sameSerialOtherKind);
    // Each subscriber has its own filter, parented to the dispatcher, which is how findChildren()
    // can count them.
    QCOMPARE(dispatcher.findChildren<DeviceDispatcherFilter *>().size(), 2);
    // Just one link here, against two for a device list: addresses flow to the board and nothing
    // flows back.
    QCOMPARE(dispatcher.connectionCount(&first, QStringLiteral("HostAddress")), 1);
    QVERIFY(capture.contains(QStringLiteral("HostAddress")));

    // Two boards are announced, but only the first passes the d8a filter. The e3a board shares the
    // serial and still gets nothing.
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A, QStringLiteral("10.0.0.1")), info(0xD8, 0x1B)}));
    QCOMPARE(first.received.size(), 1);
    QCOMPARE(first.received.first().address, QHostAddress(QStringLiteral("10.0.0.1")));
    QVERIFY(sameSerialOtherKind.received.isEmpty());
}

void tst_DeviceDispatcher::hostAddressFilterGoesWithBoard()
{
    DeviceDispatcher dispatcher;
    auto *board = new FakeBoard(d8a);
    dispatcher.subscribeHostAddressUpdates(board);
    // A QPointer turns null when its object is deleted, so the test can watch the filter without
    // owning it.
    QPointer<DeviceDispatcherFilter> filter = dispatcher.findChild<DeviceDispatcherFilter *>();
    QVERIFY(filter);
    delete board;
    // Deferred deletions are delivered explicitly, since processEvents() leaves them pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(filter.isNull());
    dispatcher.lldpCacheUpdated(cacheOf({info(0xD8, 0x1A)})); // reaches nobody, harms nothing
}

// When a board drops out of the list, the dispatcher signals its index together with itself as the
// object. The matching filter then schedules its own deletion, and the filter of the board that
// stays is untouched.
void tst_DeviceDispatcher::boardLeavingListIsUnsubscribed()
{
    DeviceDispatcher dispatcher;
    FakeBoard leaving(d8a);
    FakeBoard staying(d8b);
    dispatcher.subscribeHostAddressUpdates(&leaving);
    dispatcher.subscribeHostAddressUpdates(&staying);
    QSignalSpy spy(&dispatcher, &DeviceDispatcher::unsubscribeHostAddressUpdates);

    // Both boards are new to the list, so none leaves and no signal is due.
    dispatcher.setDeviceList(listOf({{d8a, true}, {d8b, true}}));
    QCOMPARE(spy.size(), 0);
    dispatcher.setDeviceList(listOf({{d8b, true}}));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).value<DeviceIndex>(), d8a);
    QCOMPARE(spy.first().at(1).value<QObject *>(), &dispatcher);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto filters = dispatcher.findChildren<DeviceDispatcherFilter *>();
    QCOMPARE(filters.size(), 1);
    QCOMPARE(filters.first()->getDeviceIndex(), d8b);
}

QTEST_GUILESS_MAIN(tst_DeviceDispatcher)
#include "tst_DeviceDispatcher.moc"
