/*
 * Converts between seconds with nanoseconds and the packed time code by shift and mask.
 */
#include "TaiTime.h"

TaiTime TaiTime::fromTimeCode(quint64 code)
{
    const quint64 cycleMask = (quint64(1) << CycleBits) - 1;
    TaiTime time;
    time.sec = code >> CycleBits;
    time.ns = quint32(code & cycleMask) * CycleNs;
    return time;
}

quint64 TaiTime::toTimeCode() const
{
    const quint64 cycleMask = (quint64(1) << CycleBits) - 1;
    // For example, ns 17 gives cycle 2, which reads back as 16 ns.
    return (sec << CycleBits) | (quint64(ns / CycleNs) & cycleMask);
}

QString TaiTime::toString() const
{
    return QStringLiteral("%1.%2").arg(sec).arg(ns, 9, 10, QLatin1Char('0'));
}
