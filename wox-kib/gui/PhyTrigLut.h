#pragma once
// The physical-trigger look-up table of the Wox controllers: 256 one-bit entries, entry p answering
// for the pattern p of the physical-trigger inputs 0 to 7, stored as 16 words (entry p is bit
// p mod 16 of word p / 16). The trigger-logic form sets it as a common OR or a common AND of
// ticked inputs.

#include <QVector>
#include <QtGlobal>

namespace PhyTrigLut {

constexpr int Entries = 256;
constexpr int Words = 16;
// Inputs that have a place in an entry's index.
constexpr int Inputs = 8;
constexpr quint16 InputMask = (1u << Inputs) - 1;

struct Logic
{
    bool orMode = true;
    quint16 mask = 0; // bit k: input k ticked (0 to 7)
};

// OR: every pattern that shares an input with the mask (never pattern 0); AND: the pattern equal to
// the mask alone. Bits of the mask from 8 on have no place in the table and are left out.
QVector<unsigned short> encode(const Logic &logic);
// At most one entry set: AND of that entry's inputs (none set: AND of no input). Two or more: OR
// of the inputs whose single-input entry is set. Missing words count as clear, words past 16 are
// ignored.
Logic decode(const QVector<unsigned short> &table);

} // namespace PhyTrigLut
