#pragma once
// The board dispatcher: keeps the enabled-device list shared by the configuration, the state
// machine and the widgets, and hands each board object the host address discovery knows for it.

#include "DeviceDispatcherFilter.h"
#include "LldpInfo.h"

#include <qem-daq/config/AbstractDispatcher.h>
#include <lib-common/DeviceIndex.h>

#include <QHostAddress>
#include <QSet>

#include <optional>

class DeviceDispatcher : public AbstractDispatcher
{
    Q_OBJECT
public:
    explicit DeviceDispatcher(QObject *parent = nullptr);
    ~DeviceDispatcher() override;

    // The board kinds this program admits; discovered boards of other kinds are dropped.
    // An empty set admits every kind.
    void setDeviceIdFilter(const QSet<DeviceId> &kinds);
    const QSet<DeviceId> &getDeviceIdFilter() const { return deviceIdFilter; }

    const DeviceIndexEnabledMap &getDeviceList() const { return deviceList; }
    // The admitted boards discovery reported last.
    const LldpInfoCache &getLldpCache() const { return lldpCache; }

    // Links obj's deviceListChanged(const DeviceIndexEnabledMap&) and its
    // setDeviceList(const DeviceIndexEnabledMap&) with this dispatcher both ways. Sends nothing.
    template <class T>
    void subscribeDevices(T *obj)
    {
        connect(obj, qOverload<const DeviceIndexEnabledMap &>(&T::deviceListChanged), this,
                &DeviceDispatcher::setDeviceList, Qt::UniqueConnection);
        connect(this, &DeviceDispatcher::deviceListChanged, obj,
                qOverload<const DeviceIndexEnabledMap &>(&T::setDeviceList), Qt::UniqueConnection);
        logConnection(obj, QStringLiteral("DeviceList"), QStringLiteral("<->"));
    }

    // Routes this dispatcher's host-address announcements to board's
    // setHostAddress(const DeviceIndex&, const QHostAddress&, int) through a DeviceDispatcherFilter
    // for the board's index, which lives until the board goes or the index is unsubscribed.
    template <class T>
    void subscribeHostAddressUpdates(T *board)
    {
        subscribeHostAddressUpdates(board, board->getDeviceIndex());
    }
    template <class T>
    void subscribeHostAddressUpdates(T *board, const DeviceIndex &index)
    {
        auto *filter = new DeviceDispatcherFilter(index, this);
        connect(this, &DeviceDispatcher::setHostAddress, filter, &DeviceDispatcherFilter::setHostAddress,
                Qt::UniqueConnection);
        connect(filter, &DeviceDispatcherFilter::setHostAddressFiltered, board,
                qOverload<const DeviceIndex &, const QHostAddress &, int>(&T::setHostAddress),
                Qt::UniqueConnection);
        connect(board, &QObject::destroyed, filter, &QObject::deleteLater);
        connect(this, &DeviceDispatcher::unsubscribeHostAddressUpdates, filter, &DeviceDispatcherFilter::destroy,
                Qt::UniqueConnection);
        logConnection(board, QStringLiteral("HostAddress"), QStringLiteral("<->"));
    }

public slots:
    // Stores the list and re-emits it only when it changed; then, on a later pass of the event
    // loop, announces every known host address again so board objects made meanwhile get theirs.
    void setDeviceList(const DeviceIndexEnabledMap &list);
    // Learns the admitted boards' addresses and announces them all; boards the list lacks join it
    // (on a later pass), disabled, or enabled when the boards are simulated.
    void lldpCacheUpdated(const LldpInfoCache &cache);
    // Announces the address known for index on the next pass of the event loop (never inside
    // the call); a board not heard of yet gets its address with the next discovery update.
    void tryConnect(const DeviceIndex &index);

signals:
    void setHostAddress(const DeviceIndex &index, const QHostAddress &address, int port);
    void unsubscribeHostAddressUpdates(const DeviceIndex &index, QObject *object) const;
    void deviceListChanged(const DeviceIndexEnabledMap &list);

private:
    void storeDeviceList(const DeviceIndexEnabledMap &list);
    void announceHostAddresses();
    void scheduleHostAddressAnnouncement();
    void scheduleJoin();
    void joinDiscoveredBoards();

    QSet<DeviceId> deviceIdFilter;
    DeviceIndexEnabledMap deviceList;
    LldpInfoCache lldpCache;
    bool announcementPending = false;
    bool joinPending = false;
    bool broadcasting = false;
    std::optional<DeviceIndexEnabledMap> listAfterBroadcast;
};
