#pragma once
// Product ids of the register blocks a board lists in its self-description. The values are ours;
// docs/simulation.md lists them with the register layout of each block.

#include <QtGlobal>

using QEM_SDB_ID = quint32;

namespace QemSdbIds {

constexpr QEM_SDB_ID TrigCtrlStat = 0x00010001;
constexpr QEM_SDB_ID WaveBlc = 0x00010002;
constexpr QEM_SDB_ID Ad5328 = 0x00010003;

// Blocks of the time-and-charge digitizers (created through DeviceModuleCatalog).
constexpr QEM_SDB_ID BoardGpio = 0x00010010;
constexpr QEM_SDB_ID HitCore = 0x00010011;
constexpr QEM_SDB_ID WaveRec = 0x00010012;
constexpr QEM_SDB_ID TtlIo = 0x00010013;
constexpr QEM_SDB_ID DeserializersControl = 0x00010014;
constexpr QEM_SDB_ID AdcSpiLtm9011 = 0x00010015;
constexpr QEM_SDB_ID TdcCore = 0x00010016;
constexpr QEM_SDB_ID WaveTrig = 0x00010017;
constexpr QEM_SDB_ID FirFilter = 0x00010018;
constexpr QEM_SDB_ID RunStat = 0x00010019;

// Blocks of the Wox trigger/readout controllers; the SFP trigger and link decoder blocks are also
// found on the trigger logic units.
constexpr QEM_SDB_ID WoxKib = 0x00010020;
constexpr QEM_SDB_ID Ek24TtlIo = 0x00010021;
constexpr QEM_SDB_ID Gix16SfpTrigger = 0x00010022;
constexpr QEM_SDB_ID GixDecDes = 0x00010023;
// Blocks of the trigger logic units (40-LVDS and 16-SFP kinds).
constexpr QEM_SDB_ID GixTtlIoControl = 0x00010040;
constexpr QEM_SDB_ID Gix40LvdsTofTrigger = 0x00010041;
constexpr QEM_SDB_ID Gix40LvdsLuminosity = 0x00010042;

// White Rabbit timing status (created through DeviceModuleCatalog).
constexpr QEM_SDB_ID WrStatus = 0x00010030;
// Physical trigger of the Yit trigger/readout controllers (made by the board object itself).
constexpr QEM_SDB_ID PhysicalTrigger = 0x00010031;
// Blocks of the 64-channel digitizers that the window's configure entries name by these ids.
constexpr QEM_SDB_ID LemoMux = 0x2E0160F8;
constexpr QEM_SDB_ID Ad5622 = 0x69A3A210;

} // namespace QemSdbIds
