#pragma once
// Values wider than a register, in the counter units' blocks: low word first at consecutive
// addresses.

#include <qem-daq/device/RegOp.h>

#include <QVector>

namespace hovregs {

// Appends reads of `words` registers from addr into buffer[at..]; the buffer must outlive the batch
// and must not be resized before it ran.
inline void appendReads(tarnu::RegOpVector &ops, quint16 addr, int words, QVector<quint16> &buffer, int at)
{
    for (int i = 0; i < words; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(addr + i), 0, &buffer[at + i]));
}

inline void appendWrites(tarnu::RegOpVector &ops, quint16 addr, quint64 value, int words)
{
    for (int i = 0; i < words; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(addr + i), quint16(value >> (16 * i))));
}

inline quint64 combine(const QVector<quint16> &buffer, int at, int words)
{
    quint64 value = 0;
    for (int i = 0; i < words; ++i)
        value |= quint64(buffer[at + i]) << (16 * i);
    return value;
}

} // namespace hovregs
