#pragma once
// What every benchmark's printed figure is made of: the median of its rounds, the calling thread's
// CPU time (which a loaded machine does not stretch) and the load the machine was under.

#include <QFile>
#include <QString>
#include <QThread>

#include <algorithm>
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

} // namespace bench
