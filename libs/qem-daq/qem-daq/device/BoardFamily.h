#pragma once
// What a board family's status carries, by board kind: a view leaves out what a family never fills.

#include <lib-common/DeviceIndex.h>

#include <QSet>

namespace BoardFamily {

// Whether boards of this kind report run statistics (their self-description lists the run-statistics
// module): the time-and-charge digitizers (kinds 0xD0, 0xD3, 0xD6, 0xE2) do; no other family does.
bool reportsRunStatistics(DeviceId kind);
bool anyReportsRunStatistics(const QSet<DeviceId> &kinds);

} // namespace BoardFamily
