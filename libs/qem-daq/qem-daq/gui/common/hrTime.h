#pragma once
// A time in nanoseconds as a short text in the largest unit in which it is whole ("ns", "us", "ms",
// "s"), never rounded, the number grouped as the locale groups digits: 1000 gives "1us", 1001000
// gives "1,001us", 0 gives "0s". Wide enough for any count of 8 ns ticks that 32 bits hold.

#include <QString>

QString hrTime(quint64 ns);
