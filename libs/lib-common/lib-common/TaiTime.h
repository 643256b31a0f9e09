#pragma once
// A TAI time as the White Rabbit timing gives it: whole seconds and nanoseconds within the second.
// A board's 64-bit time code holds the seconds above bit 28 and the 8 ns cycle count of the second
// in the low 28 bits.

#include "ConfigBlocksEquality.h"
#include "FieldList.h"

#include <QMetaType>
#include <QString>

struct TaiTime
{
    static constexpr int CycleBits = 28;
    static constexpr quint32 CycleNs = 8;

    quint64 sec = 0; // TAI seconds
    quint32 ns = 0;  // within the second

    // The time a board's time code stands for; code 0 gives the zero time.
    static TaiTime fromTimeCode(quint64 code);
    // The time code of this time (nanoseconds rounded down to the 8 ns cycle).
    quint64 toTimeCode() const;
    bool isNull() const { return sec == 0 && ns == 0; }
    // "<seconds>.<nanoseconds, 9 digits>"
    QString toString() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(TaiTime, sec), QEM_FIELD(TaiTime, ns));
    }
};
QEM_RECORD_EQUALITY(TaiTime)

Q_DECLARE_METATYPE(TaiTime)
