/*
 * Combines the device list coming from subscribers with the boards coming from discovery, and
 * sends out list changes and host addresses. Lists from both sides end in storeDeviceList, which
 * ignores an unchanged list and emits a changed one. Re-announcing after a list change and joining
 * after a discovery update are posted to the event loop, where a pending flag folds repeated
 * requests into one.
 */
#include "DeviceDispatcher.h"

#include <qem-daq/options/FrameworkOptions.h>

#include <QDebug>

#include <utility>

DeviceDispatcher::DeviceDispatcher(QObject *parent) : AbstractDispatcher(parent) {}

DeviceDispatcher::~DeviceDispatcher() = default;

void DeviceDispatcher::setDeviceIdFilter(const QSet<DeviceId> &kinds)
{
    deviceIdFilter = kinds;
    // The stored cache is narrowed at once, but boards dropped earlier return only with the next
    // discovery update, even if the new filter admits them.
    lldpCache = lldpCache.filtered(deviceIdFilter);
}

void DeviceDispatcher::setDeviceList(const DeviceIndexEnabledMap &list)
{
    storeDeviceList(list);
    scheduleHostAddressAnnouncement();
}

void DeviceDispatcher::storeDeviceList(const DeviceIndexEnabledMap &list)
{
    // A list that arrives while one is being handed out waits for the end of that round, so
    // every subscriber ends holding the newest list, not the one the round started with.
    if (broadcasting) {
        // A later list overwrites a waiting one: if B and then C arrive while A is handed out,
        // only C follows.
        listAfterBroadcast = list;
        return;
    }
    std::optional<DeviceIndexEnabledMap> next = list;
    while (next) {
        const DeviceIndexEnabledMap incoming = *next;
        next.reset();
        // Subscribers are linked both ways and may send back the list they just received; the
        // equality test ends that echo.
        if (incoming == deviceList)
            continue;
        const DeviceIndexEnabledMap previous = deviceList;
        // Set before any signal, so slots that call getDeviceList() already see the new list; the
        // old one serves only to find removed boards.
        deviceList = incoming;
        broadcasting = true;
        for (auto it = previous.cbegin(); it != previous.cend(); ++it)
            if (!deviceList.contains(it.key()))
                emit unsubscribeHostAddressUpdates(it.key(), this);
        emit deviceListChanged(deviceList);
        broadcasting = false;
        next = std::exchange(listAfterBroadcast, std::nullopt);
    }
}

void DeviceDispatcher::lldpCacheUpdated(const LldpInfoCache &cache)
{
    lldpCache = cache.filtered(deviceIdFilter);
    announceHostAddresses();
    scheduleJoin();
}

void DeviceDispatcher::tryConnect(const DeviceIndex &index)
{
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // The lookup happens when the posted call runs, so an address learned since tryConnect
            // was called is still used.
            const auto it = lldpCache.constFind(index);
            if (it == lldpCache.cend()) {
                qDebug() << QStringLiteral("[%1] No host address known yet").arg(index.toString());
                return;
            }
            emit setHostAddress(index, it->hostAddress, it->port);
        },
        Qt::QueuedConnection);
}

void DeviceDispatcher::announceHostAddresses()
{
    for (auto it = lldpCache.cbegin(); it != lldpCache.cend(); ++it)
        emit setHostAddress(it.key(), it->hostAddress, it->port);
}

void DeviceDispatcher::scheduleHostAddressAnnouncement()
{
    if (announcementPending)
        return;
    announcementPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before announcing, so a request made by a slot during the announcement posts
            // another round instead of being swallowed.
            announcementPending = false;
            announceHostAddresses();
        },
        Qt::QueuedConnection);
}

void DeviceDispatcher::scheduleJoin()
{
    // Deferred, so that a configuration delivery already queued at start-up comes first and the
    // boards join the list the configuration holds.
    if (joinPending)
        return;
    joinPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            joinPending = false;
            joinDiscoveredBoards();
        },
        Qt::QueuedConnection);
}

void DeviceDispatcher::joinDiscoveredBoards()
{
    const bool enable = FrameworkOptions::instance().simulated();
    // Boards are added to a copy, because storeDeviceList must still find the old list in
    // deviceList to notice the change.
    DeviceIndexEnabledMap joined = deviceList;
    for (auto it = lldpCache.cbegin(); it != lldpCache.cend(); ++it) {
        if (joined.contains(it.key()))
            continue;
        joined.insert(it.key(), DeviceIndexEnabled(it.key(), enable));
        qInfo() << QStringLiteral("[%1] Discovered board joins the device list (%2)")
                       .arg(it.key().toString(), enable ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    }
    // Boards are only added above, so comparing sizes is enough: 3 listed boards and 2 new ones
    // give 5.
    if (joined.size() != deviceList.size())
        storeDeviceList(joined);
}
