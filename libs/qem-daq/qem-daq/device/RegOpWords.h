#pragma once
// Multi-word register values: low word at the first address.

#include "RegOp.h"

#include <QVector>

namespace tarnu {

inline void appendWriteWords(RegOpVector &ops, quint16 addr, quint64 value, int words)
{
    for (int i = 0; i < words; ++i)
        ops.append(RegOp(OpMode::Write, quint16(addr + i), quint16(value >> (16 * i))));
}

inline void appendReadWords(RegOpVector &ops, quint16 addr, quint16 *words, int count)
{
    for (int i = 0; i < count; ++i)
        ops.append(RegOp(OpMode::Read, quint16(addr + i), 0, &words[i]));
}

inline quint64 joinWords(const quint16 *words, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value |= quint64(words[i]) << (16 * i);
    return value;
}

// Bit i set when flags[i] is true; flags beyond bit 63 have no bit.
inline quint64 flagMask(const QVector<bool> &flags)
{
    quint64 mask = 0;
    for (int i = 0; i < qMin(int(flags.size()), 64); ++i)
        if (flags.at(i))
            mask |= quint64(1) << i;
    return mask;
}

} // namespace tarnu
