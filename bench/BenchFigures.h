#pragma once
// What every benchmark's printed figure is made of: the median of its rounds, the calling thread's
// CPU time (which a loaded machine does not stretch) and the load the machine was under; and its
// goals: each judged on the figure it names, and counted for the benchmark's last line. A missed goal
// fails no benchmark: the figure is this machine's, at this load.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace bench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// "load average 1.20 0.80 0.50 on 8 cores"
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    const QString text = file.open(QIODevice::ReadOnly)
                             ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                             : QStringLiteral("unknown");
    return QStringLiteral("load average %1 on %2 cores").arg(text).arg(QThread::idealThreadCount());
}

enum class Bound { Under, AtMost, AtLeast };

struct Tally
{
    int judged = 0;
    int met = 0;
};

inline Tally &tally()
{
    static Tally goals;
    return goals;
}

// Judges one figure against its goal and counts the verdict: "goal: median < 5 ms: met". The figure
// is named as the line shows it ("median", "longest stall"), the unit follows the limit as printed
// (" ms", " %", "x").
inline QByteArray goal(const char *figure, double value, Bound bound, double limit, const char *unit)
{
    const bool met = bound == Bound::Under ? value < limit : bound == Bound::AtMost ? value <= limit : value >= limit;
    const char *sign = bound == Bound::Under ? "<" : bound == Bound::AtMost ? "<=" : ">=";
    ++tally().judged;
    tally().met += met ? 1 : 0;
    return QByteArray("goal: ") + figure + ' ' + sign + ' ' + QByteArray::number(limit, 'g', 10) + unit + ": "
           + (met ? "met" : "MISSED");
}

// The benchmark's last line: "bench_idle: 5 of 6 goals met on this machine; load average ...".
inline QByteArray summary(const char *name, int status)
{
    QByteArray line = QByteArray(name) + ": " + QByteArray::number(tally().met) + " of "
                      + QByteArray::number(tally().judged) + " goals met on this machine; " + loadAverage().toLatin1();
    if (status != 0)
        line += "; a check failed, so goals after it were not judged";
    return line;
}

// Runs the benchmark as Qt Test's own main does, then prints its summary last.
template <typename Application, typename Benchmark>
int run(int argc, char *argv[])
{
    QTest::Internal::callInitMain<Benchmark>();
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    Benchmark benchmark;
    const int status = QTest::qExec(&benchmark, argc, argv);
    std::printf("%s\n", summary(Benchmark::staticMetaObject.className(), status).constData());
    std::fflush(stdout);
    return status;
}

} // namespace bench

// In place of QTEST_MAIN (with widgets) and QTEST_GUILESS_MAIN.
#define QEM_BENCH_MAIN(Benchmark)                                                                                 \
    int main(int argc, char *argv[]) { return bench::run<QApplication, Benchmark>(argc, argv); }
#define QEM_BENCH_GUILESS_MAIN(Benchmark)                                                                         \
    int main(int argc, char *argv[]) { return bench::run<QCoreApplication, Benchmark>(argc, argv); }
