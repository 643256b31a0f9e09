#pragma once
// The system block every board of ours has at fixed word addresses, outside its self-description.

#include <QtGlobal>

namespace SystemRegisters {

constexpr quint16 REG_SYS_ID = 0x0000;
constexpr quint16 REG_TEMP_FPGA = 0x0008;  // 0.1 °C, signed
constexpr quint16 REG_TEMP_BOARD = 0x0009; // 0.1 °C, signed
constexpr quint16 SYS_ID = 0x51B0;
// The one-wire sensor array of the boards that have one (OneWireArrayModule).
constexpr quint16 REG_ONE_WIRE_BASE = 0x0020;

} // namespace SystemRegisters
