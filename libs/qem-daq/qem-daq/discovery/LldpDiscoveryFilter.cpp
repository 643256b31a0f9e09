/*
 * Reduces every cache update to the chosen board kinds and passes it on, even when no board is
 * left.
 */
#include "LldpDiscoveryFilter.h"

LldpDiscoveryFilter::LldpDiscoveryFilter(const QSet<DeviceId> &kinds, QObject *parent)
    : QObject(parent), kinds(kinds)
{
}

void LldpDiscoveryFilter::lldpCacheUpdated(const LldpInfoCache &cache)
{
    emit lldpCacheUpdatedFiltered(cache.filtered(kinds));
}
