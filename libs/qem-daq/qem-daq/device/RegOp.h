#pragma once
// One register operation of a batch: its mode, a 16-bit word address, 16-bit data and an optional
// place for the value read. A batch (RegOpVector) runs in order in one call and fails as a whole.

#include <QMetaType>
#include <QVector>

namespace tarnu {

enum class OpMode : quint8 {
    Nop = 0,
    Read = 1,
    Write = 3,
};

struct RegOp
{
    OpMode mode = OpMode::Nop;
    quint16 addr = 0;
    quint16 data = 0;
    quint16 *result = nullptr; // receives the value of a Read; may be null

    constexpr RegOp() = default;
    constexpr RegOp(OpMode opMode, quint16 address, quint16 value = 0, quint16 *resultPtr = nullptr)
        : mode(opMode), addr(address), data(value), result(resultPtr)
    {}
};

using RegOpVector = QVector<RegOp>;

} // namespace tarnu
