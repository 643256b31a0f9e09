#pragma once
// The process's board discovery: the cache of every board announced by its sources, handed to
// subscribers on every change and every updateIntervalMs, as announcements repeat.

#include "LldpDiscoveryFilter.h"
#include "LldpDiscoverySource.h"
#include "LldpInfo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class LldpDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr int updateIntervalMs = 2000;

    // A service without sources; the process's own one comes from instance().
    explicit LldpDiscovery(QObject *parent = nullptr);
    ~LldpDiscovery() override;

    // The process's one discovery service, hearing the simulated boards. Built on first use
    // (which must come after the application object); destroyed at exit.
    static LldpDiscovery *instance();

    // Takes ownership and starts the source.
    void addSource(LldpDiscoverySource *source);

    // A source that the process's service starts with, registered as the library loads (the
    // simulation's), so before instance() first builds the service.
    using SourceFactory = LldpDiscoverySource *(*)();
    static void addProcessSource(SourceFactory create);

    const LldpInfoCache &getCache() const { return cache; }
    // Whether obj already has its subscription (so a wiring step can make only missing links).
    bool isSubscribed(const QObject *obj) const { return subscribers.contains(obj); }

    // Links cacheUpdated to obj's lldpCacheUpdated(const LldpInfoCache&): narrowed to kinds
    // through a filter of its own, or unfiltered when kinds is empty. A subscriber already linked
    // is left as it is, so a repeated subscription never doubles the deliveries.
    template <class T>
    void subscribe_internal(const T *obj, const QSet<DeviceId> &kinds)
    {
        if (!rememberSubscriber(obj))
            return;
        if (!kinds.isEmpty()) {
            auto *filter = new LldpDiscoveryFilter(kinds, this);
            connect(this, &LldpDiscovery::cacheUpdated, filter, &LldpDiscoveryFilter::lldpCacheUpdated,
                    Qt::UniqueConnection);
            connect(filter, &LldpDiscoveryFilter::lldpCacheUpdatedFiltered, obj, &T::lldpCacheUpdated,
                    Qt::UniqueConnection);
            connect(obj, &QObject::destroyed, filter, &QObject::deleteLater);
        } else {
            connect(this, &LldpDiscovery::cacheUpdated, obj, &T::lldpCacheUpdated, Qt::UniqueConnection);
        }
    }

public slots:
    // One board's announcement: enters or refreshes its entry.
    void announce(const LldpInfo &info);

signals:
    void cacheUpdated(const LldpInfoCache &cache);

private:
    bool rememberSubscriber(const QObject *obj);
    void periodicUpdate();
    void dropExpired();

    LldpInfoCache cache;
    QHash<DeviceIndex, qint64> heardAtMs; // monotonic, so clock changes neither keep nor drop boards
    QElapsedTimer clock;
    QTimer updateTimer;
    QSet<const QObject *> subscribers;
};
