/*
 * Turns an OR or AND of inputs into the 256-bit table and back, without any state. An OR of no
 * input sets no entry and so comes back as an AND of none.
 */
#include "PhyTrigLut.h"

namespace PhyTrigLut {

namespace {

bool entry(const QVector<unsigned short> &table, int p)
{
    return (table.value(p / 16, 0) >> (p % 16)) & 1u;
}

} // namespace

QVector<unsigned short> encode(const Logic &logic)
{
    const quint16 mask = logic.mask & InputMask;
    QVector<unsigned short> table(Words, 0);
    for (int p = 0; p < Entries; ++p) {
        // Mask 0x05 as AND sets only entry 5, bit 5 of word 0; as OR it sets 192 entries.
        const bool set = logic.orMode ? (p & mask) != 0 : p == mask;
        if (set)
            table[p / 16] |= (1u << (p % 16));
    }
    return table;
}

Logic decode(const QVector<unsigned short> &table)
{
    int count = 0;
    int last = 0;
    for (int p = 0; p < Entries; ++p)
        if (entry(table, p)) {
            ++count;
            last = p;
        }
    Logic logic;
    if (count <= 1) {
        logic.orMode = false;
        logic.mask = quint16(last);
        return logic;
    }
    for (int k = 0; k < Inputs; ++k)
        if (entry(table, 1 << k))
            logic.mask |= quint16(1u << k);
    return logic;
}

} // namespace PhyTrigLut
