/*
 * Exercises the cache of boards heard over LLDP and its delivery to subscribers. Announcements
 * enter through announce(), directly or from a source, are checked and stored by device index, and
 * a change sends the whole cache out at once. A timer also sends it periodically, after dropping
 * entries whose time to live has run out. A subscriber that asks for certain kinds gets a filter
 * of its own, a child of the discovery object; one that asks for none is linked directly.
 */
#include <qem-daq/discovery/LldpDiscovery.h>

#include <MessageCapture.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A source under the test's control: say() emits in the caller's stack, so the cache can be
// checked straight after it.
class ManualSource : public LldpDiscoverySource
{
    Q_OBJECT
public:
    void start() override { started = true; }
    void say(const LldpInfo &info) { emit announced(info); }
    bool started = false;
};

// Keeps every cache it is sent. No slot is passed to subscribe_internal(), so the slot's name and
// signature are part of the agreement with it.
class CacheSubscriber : public QObject
{
    Q_OBJECT
public slots:
    void lldpCacheUpdated(const LldpInfoCache &cache)
    {
        received.append(cache);
    }

public:
    QList<LldpInfoCache> received;
};

// A complete, valid announcement, which tests then spoil or vary one field at a time. The ttl is
// in seconds.
LldpInfo board(DeviceId kind, quint64 serial, int ttl = 10)
{
    LldpInfo info;
    info.index = DeviceIndex(kind, serial);
    info.hostAddress = QHostAddress(QHostAddress::LocalHost);
    info.port = 7;
    info.systemName = QStringLiteral("board-%1").arg(serial);
    info.firmwareVersion = QStringLiteral("1.0");
    info.ttl = ttl;
    return info;
}

// Reduces a cache to its keys as a set, so comparisons depend neither on order nor on time stamps.
QSet<DeviceIndex> indexesOf(const LldpInfoCache &cache)
{
    const auto keys = cache.keys();
    return QSet<DeviceIndex>(keys.cbegin(), keys.cend());
}

} // namespace

class tst_LldpDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void subscribe_data();
    void subscribe();
    void secondSubscriptionAddsNothing_data();
    void secondSubscriptionAddsNothing();
    void filterGoesAfterSubscriber();
    void cacheUpdatedOnChangeOnly();
    void periodicUpdateDropsExpired();
    void badAnnouncementIgnored_data();
    void badAnnouncementIgnored();
    void queuedDelivery();
    void addSourceStartsAndOwnsIt();
    void instanceIsOneObject();
};

// All rows hear the same three boards, D8/1, E3/2 and E4/3. Asking for E4 and D8 leaves D8/1 and
// E4/3.
void tst_LldpDiscovery::subscribe_data()
{
    QTest::addColumn<QSet<DeviceId>>("kinds");
    QTest::addColumn<bool>("filterMade");
    QTest::addColumn<QSet<DeviceIndex>>("expected");
    const QSet<DeviceIndex> all{DeviceIndex(0xD8, 1), DeviceIndex(0xE3, 2), DeviceIndex(0xE4, 3)};
    QTest::newRow("empty set: everything, no filter") << QSet<DeviceId>{} << false << all;
    QTest::newRow("one kind") << QSet<DeviceId>{0xE3} << true << QSet<DeviceIndex>{DeviceIndex(0xE3, 2)};
    QTest::newRow("two kinds") << QSet<DeviceId>{0xE4, 0xD8} << true
                               << QSet<DeviceIndex>{DeviceIndex(0xD8, 1), DeviceIndex(0xE4, 3)};
    QTest::newRow("kind nobody has") << QSet<DeviceId>{0x89} << true << QSet<DeviceIndex>{};
}

void tst_LldpDiscovery::subscribe()
{
    QFETCH(QSet<DeviceId>, kinds);
    QFETCH(bool, filterMade);
    QFETCH(QSet<DeviceIndex>, expected);

    LldpDiscovery discovery;
    CacheSubscriber subscriber;
    discovery.subscribe_internal(&subscriber, kinds);
    const auto filters = discovery.findChildren<LldpDiscoveryFilter *>();
    QCOMPARE(filters.size(), filterMade ? 1 : 0);
    if (filterMade)
        QCOMPARE(filters.first()->getDeviceIdFilter(), kinds);
    QVERIFY(subscriber.received.isEmpty()); // nothing is sent at subscription

    discovery.announce(board(0xD8, 1));
    discovery.announce(board(0xE3, 2));
    discovery.announce(board(0xE4, 3));
    // One delivery per announcement, whatever the filter: it shortens the cache but still forwards
    // it. The subscriber to a kind nobody has thus gets three caches, all empty.
    QCOMPARE(subscriber.received.size(), 3);
    QCOMPARE(indexesOf(subscriber.received.last()), expected);
    // Filtering leaves the entries that pass as they were, port included.
    for (const LldpInfo &info : subscriber.received.last())
        QCOMPARE(info.port, 7);
}

void tst_LldpDiscovery::secondSubscriptionAddsNothing_data()
{
    QTest::addColumn<QSet<DeviceId>>("first");
    QTest::addColumn<QSet<DeviceId>>("second");
    QTest::newRow("unfiltered twice") << QSet<DeviceId>{} << QSet<DeviceId>{};
    QTest::newRow("same kinds twice") << QSet<DeviceId>{0xE3} << QSet<DeviceId>{0xE3};
    QTest::newRow("other kinds the second time") << QSet<DeviceId>{0xE3} << QSet<DeviceId>{0xD8};
    QTest::newRow("unfiltered, then kinds") << QSet<DeviceId>{} << QSet<DeviceId>{0xE3};
}

// The first subscription stands and a second is ignored, even with other kinds. Subscribing for E3
// and then D8 leaves one filter, and the E3 board arrives once.
void tst_LldpDiscovery::secondSubscriptionAddsNothing()
{
    QFETCH(QSet<DeviceId>, first);
    QFETCH(QSet<DeviceId>, second);

    LldpDiscovery discovery;
    CacheSubscriber subscriber;
    QVERIFY(!discovery.isSubscribed(&subscriber));
    discovery.subscribe_internal(&subscriber, first);
    QVERIFY(discovery.isSubscribed(&subscriber));
    // 0 after an unfiltered first subscription and 1 after one with kinds; the second call must
    // leave either number alone.
    const int filtersAfterFirst = discovery.findChildren<LldpDiscoveryFilter *>().size();
    discovery.subscribe_internal(&subscriber, second);
    QCOMPARE(discovery.findChildren<LldpDiscoveryFilter *>().size(), filtersAfterFirst);

    discovery.announce(board(0xE3, 2));
    QCOMPARE(subscriber.received.size(), 1);
}

void tst_LldpDiscovery::filterGoesAfterSubscriber()
{
    LldpDiscovery discovery;
    auto *subscriber = new CacheSubscriber;
    discovery.subscribe_internal(subscriber, {0xE3});
    QPointer<LldpDiscoveryFilter> filter = discovery.findChild<LldpDiscoveryFilter *>();
    QVERIFY(filter);

    CacheSubscriber other;
    // Same kinds as the first subscriber and yet a filter of its own: a shared one would disappear
    // with whichever subscriber went first.
    discovery.subscribe_internal(&other, {0xE3});
    QCOMPARE(discovery.findChildren<LldpDiscoveryFilter *>().size(), 2);

    delete subscriber;
    QVERIFY(filter); // deletion is deferred to the event loop
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(filter.isNull());

    // The remaining subscriber keeps its own filter and its deliveries.
    discovery.announce(board(0xE3, 2));
    QCOMPARE(other.received.size(), 1);
    QCOMPARE(discovery.findChildren<LldpDiscoveryFilter *>().size(), 1);
}

void tst_LldpDiscovery::cacheUpdatedOnChangeOnly()
{
    LldpDiscovery discovery;
    QSignalSpy spy(&discovery, &LldpDiscovery::cacheUpdated);

    // Taken before the announcement, to show that announce() sets lastSeen itself; board() leaves
    // it alone.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    discovery.announce(board(0xE3, 2));
    QCOMPARE(spy.size(), 1);
    QVERIFY(discovery.getCache().value(DeviceIndex(0xE3, 2)).lastSeen >= before);

    discovery.announce(board(0xE3, 2)); // a repeat
    QCOMPARE(spy.size(), 1);

    LldpInfo updated = board(0xE3, 2);
    updated.firmwareVersion = QStringLiteral("2.0");
    discovery.announce(updated);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().at(0).value<LldpInfoCache>().value(DeviceIndex(0xE3, 2)).firmwareVersion,
             QStringLiteral("2.0"));

    // The address is not part of the key, so a board that moves replaces its entry instead of
    // adding one. That makes three updates in all but a cache of size 1.
    LldpInfo moved = updated;
    moved.hostAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    discovery.announce(moved);
    QCOMPARE(spy.size(), 3);
    QCOMPARE(discovery.getCache().size(), 1);
}

void tst_LldpDiscovery::periodicUpdateDropsExpired()
{
    LldpDiscovery discovery;
    discovery.announce(board(0xE3, 1, 1));  // valid for a second
    discovery.announce(board(0xE3, 2, 60)); // valid for a minute
    // Made after both announcements, so the update it waits for can only be the periodic one.
    QSignalSpy spy(&discovery, &LldpDiscovery::cacheUpdated);
    // The extra second leaves room for a late timer.
    QVERIFY(spy.wait(LldpDiscovery::updateIntervalMs + 1000)); // no change needed for an update
    QCOMPARE(indexesOf(spy.last().at(0).value<LldpInfoCache>()), QSet<DeviceIndex>{DeviceIndex(0xE3, 2)});
    // The expired board is gone from the cache itself, not just from the copy that was sent.
    QCOMPARE(indexesOf(discovery.getCache()), QSet<DeviceIndex>{DeviceIndex(0xE3, 2)});
}

// Kind, serial and address are each required. Every row takes a valid board and clears one of
// them, so the rejection can have no other cause.
void tst_LldpDiscovery::badAnnouncementIgnored_data()
{
    QTest::addColumn<LldpInfo>("info");
    LldpInfo noKind = board(0xE3, 2);
    noKind.index.deviceId = 0;
    LldpInfo noSerial = board(0xE3, 2);
    noSerial.index.serial = 0;
    LldpInfo noAddress = board(0xE3, 2);
    noAddress.hostAddress = QHostAddress();
    QTest::newRow("kind 0") << noKind;
    QTest::newRow("serial 0") << noSerial;
    QTest::newRow("no address") << noAddress;
}

void tst_LldpDiscovery::badAnnouncementIgnored()
{
    QFETCH(LldpInfo, info);
    LldpDiscovery discovery;
    QSignalSpy spy(&discovery, &LldpDiscovery::cacheUpdated);
    MessageCapture capture;
    discovery.announce(info);
    QCOMPARE(spy.size(), 0);
    QVERIFY(discovery.getCache().isEmpty());
    // Exactly one warning: a refused announcement is reported, not dropped silently.
    QCOMPARE(capture.messages(QtWarningMsg).size(), 1);
}

// A queued connection copies its arguments into an event, which needs both types registered with
// the meta-type system. Without registration Qt refuses to queue the arguments at run time and the
// slot is not called.
void tst_LldpDiscovery::queuedDelivery()
{
    QVERIFY(QMetaType::type("LldpInfoCache") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("LldpInfo") != QMetaType::UnknownType);
    LldpDiscovery discovery;
    CacheSubscriber subscriber;
    connect(&discovery, &LldpDiscovery::cacheUpdated, &subscriber, &CacheSubscriber::lldpCacheUpdated,
            Qt::QueuedConnection);
    discovery.announce(board(0xE3, 2));
    QVERIFY(subscriber.received.isEmpty());
    QTRY_COMPARE(subscriber.received.size(), 1);
    QCOMPARE(subscriber.received.first(), discovery.getCache());
}

void tst_LldpDiscovery::addSourceStartsAndOwnsIt()
{
    LldpDiscovery discovery;
    // Never deleted here: addSource() makes the discovery object its parent, and with that its
    // owner.
    auto *source = new ManualSource;
    discovery.addSource(source);
    QVERIFY(source->started);
    QCOMPARE(source->parent(), &discovery);
    source->say(board(0xD8, 5));
    QCOMPARE(indexesOf(discovery.getCache()), QSet<DeviceIndex>{DeviceIndex(0xD8, 5)});
}

// The shared object has no parent, so no other object's destruction takes it along.
void tst_LldpDiscovery::instanceIsOneObject()
{
    LldpDiscovery *first = LldpDiscovery::instance();
    QVERIFY(first != nullptr);
    QCOMPARE(LldpDiscovery::instance(), first);
    QVERIFY(first->parent() == nullptr);
}

QTEST_GUILESS_MAIN(tst_LldpDiscovery)
#include "tst_LldpDiscovery.moc"
