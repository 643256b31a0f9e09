#pragma once
// What discovery knows of one board (LldpInfo) and of all boards it hears (LldpInfoCache).

#include "HostAddressMetaType.h"

#include <lib-common/DeviceIndex.h>
#include <lib-common/FieldList.h>
#include <lib-common/ValueEquality.h>

#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

struct LldpInfo
{
    DeviceIndex index;
    QHostAddress hostAddress;
    int port = 0;            // handed with the address to the board object
    QString systemName;      // the board's own name for itself
    QString firmwareVersion; // firmware identity text as announced
    int ttl = 10;            // seconds an announcement stays valid without a repeat
    QDateTime lastSeen;      // UTC time of the latest announcement

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(LldpInfo, index), QEM_FIELD(LldpInfo, hostAddress),
                                 QEM_FIELD(LldpInfo, port), QEM_FIELD(LldpInfo, systemName),
                                 QEM_FIELD(LldpInfo, firmwareVersion), QEM_FIELD(LldpInfo, ttl),
                                 QEM_FIELD(LldpInfo, lastSeen));
    }
};

inline bool operator==(const LldpInfo &a, const LldpInfo &b)
{
    return qem::fieldsEqual(a, b);
}
inline bool operator!=(const LldpInfo &a, const LldpInfo &b)
{
    return !(a == b);
}

// Equal in everything a board announces; the time it was last heard does not count.
bool sameAnnouncement(const LldpInfo &a, const LldpInfo &b);

// Every board discovery currently hears, by index.
class LldpInfoCache : public QMap<DeviceIndex, LldpInfo>
{
public:
    using QMap<DeviceIndex, LldpInfo>::QMap;
    LldpInfoCache() = default;
    LldpInfoCache(const QMap<DeviceIndex, LldpInfo> &other) : QMap<DeviceIndex, LldpInfo>(other) {}

    // The entries whose board kind is in kinds; an empty set keeps every entry.
    LldpInfoCache filtered(const QSet<DeviceId> &kinds) const;
};

Q_DECLARE_METATYPE(LldpInfo)
Q_DECLARE_METATYPE(LldpInfoCache)
