#pragma once
// Product ids of the register blocks a board lists in its self-description. The values are ours;
// docs/simulation.md lists them with the register layout of each block.

#include <QtGlobal>

using QEM_SDB_ID = quint32;

namespace QemSdbIds {

constexpr QEM_SDB_ID TrigCtrlStat = 0x00010001;
constexpr QEM_SDB_ID WaveBlc = 0x00010002;
constexpr QEM_SDB_ID Ad5328 = 0x00010003;

} // namespace QemSdbIds
