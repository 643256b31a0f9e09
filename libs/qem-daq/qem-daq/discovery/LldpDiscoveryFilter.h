#pragma once
// Narrows discovery's cache to a set of board kinds for one subscriber.

#include "LldpInfo.h"

#include <QObject>
#include <QSet>

class LldpDiscoveryFilter : public QObject
{
    Q_OBJECT
public:
    LldpDiscoveryFilter(const QSet<DeviceId> &kinds, QObject *parent = nullptr);

    const QSet<DeviceId> &getDeviceIdFilter() const { return kinds; }

public slots:
    void lldpCacheUpdated(const LldpInfoCache &cache);

signals:
    void lldpCacheUpdatedFiltered(const LldpInfoCache &cache);

private:
    const QSet<DeviceId> kinds;
};
