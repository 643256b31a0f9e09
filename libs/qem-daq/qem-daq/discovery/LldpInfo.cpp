/*
 * Compares announcements, filters the cache by board kind and registers the discovery types with
 * Qt.
 */
#include "LldpInfo.h"

bool sameAnnouncement(const LldpInfo &a, const LldpInfo &b)
{
    // Levelling lastSeen in a copy leaves the rest of the comparison to operator==.
    LldpInfo bAsOfA = b;
    bAsOfA.lastSeen = a.lastSeen;
    return a == bAsOfA;
}

LldpInfoCache LldpInfoCache::filtered(const QSet<DeviceId> &kinds) const
{
    if (kinds.isEmpty())
        return *this;
    LldpInfoCache result;
    for (auto it = cbegin(); it != cend(); ++it)
        if (kinds.contains(it.key().deviceId))
            result.insert(it.key(), it.value());
    return result;
}

// Queued connections need their argument types registered by name, so this runs at load time.
static void registerLldpTypes()
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<LldpInfo>("LldpInfo");
    qRegisterMetaType<LldpInfoCache>("LldpInfoCache");
}
Q_CONSTRUCTOR_FUNCTION(registerLldpTypes)
