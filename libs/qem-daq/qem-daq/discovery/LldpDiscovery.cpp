/*
 * Gathers the announcements of its sources into one cache and signals that cache to subscribers.
 * Each valid announcement replaces its board's entry, with an immediate signal only if more than
 * the time of hearing changed. A timer removes entries whose ttl has run out and sends the cache
 * again, changed or not.
 */
#include "LldpDiscovery.h"

#include <QCoreApplication>
#include <QDebug>

LldpDiscovery::LldpDiscovery(QObject *parent) : QObject(parent)
{
    clock.start();
    updateTimer.setInterval(updateIntervalMs);
    connect(&updateTimer, &QTimer::timeout, this, &LldpDiscovery::periodicUpdate);
    updateTimer.start();
    // The process-wide service outlives the application object: stop its timers (and the
    // sources') while the event dispatcher still exists.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QObject::destroyed, this, [this] {
            updateTimer.stop();
            qDeleteAll(findChildren<LldpDiscoverySource *>(QString(), Qt::FindDirectChildrenOnly));
        });
}

LldpDiscovery::~LldpDiscovery() = default;

namespace {
QList<LldpDiscovery::SourceFactory> &processSources()
{
    // Built on first use, so registering a source during library loading does not depend on the
    // order in which globals are initialised.
    static QList<LldpDiscovery::SourceFactory> factories;
    return factories;
}
} // namespace

void LldpDiscovery::addProcessSource(SourceFactory create)
{
    processSources().append(create);
}

LldpDiscovery *LldpDiscovery::instance()
{
    static LldpDiscovery discovery;
    // The initialiser runs once, so later calls add no source twice; a factory registered after
    // the first call is not picked up.
    static const bool sourced = [] {
        for (const SourceFactory create : qAsConst(processSources()))
            discovery.addSource(create());
        return true;
    }();
    Q_UNUSED(sourced)
    return &discovery;
}

void LldpDiscovery::addSource(LldpDiscoverySource *source)
{
    source->setParent(this);
    // Connected before start(), so an announcement made inside start() is heard.
    connect(source, &LldpDiscoverySource::announced, this, &LldpDiscovery::announce);
    source->start();
}

void LldpDiscovery::announce(const LldpInfo &info)
{
    if (!info.index.isValid() || info.hostAddress.isNull()) {
        qWarning() << QStringLiteral("Discovery: announcement of board %1 without a valid index or address ignored")
                          .arg(info.index.toString());
        return;
    }
    LldpInfo entry = info;
    entry.lastSeen = QDateTime::currentDateTimeUtc();
    heardAtMs.insert(entry.index, clock.elapsed());
    // The old entry must be compared before the insert below overwrites it.
    const auto it = cache.constFind(entry.index);
    const bool changed = it == cache.cend() || !sameAnnouncement(it.value(), entry);
    cache.insert(entry.index, entry);
    if (changed)
        emit cacheUpdated(cache);
}

bool LldpDiscovery::rememberSubscriber(const QObject *obj)
{
    if (obj == nullptr || subscribers.contains(obj))
        return false;
    subscribers.insert(obj);
    // A new object may get the address of a destroyed one; if the pointer stayed, that object
    // would count as already subscribed.
    connect(obj, &QObject::destroyed, this, [this, obj] { subscribers.remove(obj); });
    return true;
}

void LldpDiscovery::dropExpired()
{
    const qint64 now = clock.elapsed();
    for (auto it = cache.begin(); it != cache.end();) {
        const qint64 validMs = qint64(qMax(it.value().ttl, 0)) * 1000;
        // With a ttl of 10 an entry stays at an age of 10000 ms and goes at 10001. A missing time
        // counts as heard now.
        if (now - heardAtMs.value(it.key(), now) > validMs) {
            heardAtMs.remove(it.key());
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

void LldpDiscovery::periodicUpdate()
{
    dropExpired();
    emit cacheUpdated(cache);
}
