#pragma once
// Parameters of one spin-box editor of the counter unit's tables, and the sets the delegates use.

#include <QString>

struct SpinBoxParams
{
    int step = 1;
    int base = 10;
    int max = 99;
    int min = 0;
    bool groupSeparator = false;
    QString suffix;

    // Count-enable and gate look-up tables: 16-bit words shown in hexadecimal.
    static SpinBoxParams lookUpTable() { return {1, 16, 65535, 0, false, QString()}; }
    static SpinBoxParams channel() { return {1, 10, 15, 0, true, QString()}; }
    // The plot slice time in us; the configuration dispatcher enforces the same maximum.
    static SpinBoxParams sliceTime() { return {1, 10, 4294967, 1, true, QString()}; }
    static SpinBoxParams threshold() { return {10, 10, 1250, -1250, true, QStringLiteral(" mV")}; }
};
