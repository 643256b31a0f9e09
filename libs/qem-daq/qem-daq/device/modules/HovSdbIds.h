#pragma once
// Product ids of the register blocks of the 16-channel counter and histogram units. The values are
// ours; docs/simulation-hov.md gives the register layout of each block.

#include <qem-daq/device/QemSdbIds.h>

namespace HovSdbIds {

constexpr QEM_SDB_ID HovInput = 0x00020001;
constexpr QEM_SDB_ID HovHist = 0x00020002;
constexpr QEM_SDB_ID HovStream = 0x00020003;
constexpr QEM_SDB_ID HovCycleCounters = 0x00020004;
constexpr QEM_SDB_ID Ddr3StreamFifo = 0x00020005;

} // namespace HovSdbIds
