/*
 * Looks kinds up in one fixed set; a group qualifies through a single member, an empty group never
 * does.
 */
#include "BoardFamily.h"

namespace BoardFamily {

bool reportsRunStatistics(DeviceId kind)
{
    static const QSet<DeviceId> kinds{0xD0, 0xD3, 0xD6, 0xE2};
    return kinds.contains(kind);
}

bool anyReportsRunStatistics(const QSet<DeviceId> &kinds)
{
    for (DeviceId kind : kinds)
        if (reportsRunStatistics(kind))
            return true;
    return false;
}

} // namespace BoardFamily
