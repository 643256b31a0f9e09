/*
 * Divides by 1000 as long as nothing is lost, then appends the unit reached.
 */
#include "hrTime.h"

QString hrTime(quint64 ns)
{
    static const char *const units[] = {"ns", "us", "ms", "s"};
    int unit = 0;
    // The bound of 3 also ends the loop for 0, which divides evenly every time.
    while (unit < 3 && ns % 1000 == 0) {
        ns /= 1000;
        ++unit;
    }
    return QStringLiteral("%L1%2").arg(ns).arg(QLatin1String(units[unit]));
}
