// Idle work of the real programs: each is started without a window with one simulated board on a
// fresh store, and once it is Ready its CPU time (user + system, from /proc) is taken over a quiet
// stretch of wall time. All six run at once, each with its own store, runtime dir and settings.
// Run: build/bench/bench_idle            (QEM_BENCH_IDLE_SECONDS=10 for a quick look; default 60)

#include "BenchFigures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using bench::loadAverage;

namespace {

// Every program idle with one simulated board: under 1 % of a core.
constexpr double GoalPercent = 1.0;
constexpr int DefaultSeconds = 60;
constexpr int ReadyTimeoutMs = 20000;

int measureSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QEM_BENCH_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : DefaultSeconds;
}

quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// utime + stime of a process in seconds, -1 when it cannot be read.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct IdleProgram
{
    QString name;
    QTemporaryDir dir;
    QProcess process;
    double cpuAtStart = -1;
    double cpuAtEnd = -1;

    QString logPath() const { return dir.filePath(QStringLiteral("output.log")); }
    bool isReady() const
    {
        QFile log(logPath());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("-> Ready");
    }
};

} // namespace

class bench_idle : public QObject
{
    Q_OBJECT

private slots:
    void idleCpu()
    {
        const QStringList names{QStringLiteral("qem-hov16ve"), QStringLiteral("qem-ovik2"), QStringLiteral("qem-kivra"),
                                QStringLiteral("qem-yit-kib"), QStringLiteral("qem-wox-kib"), QStringLiteral("qem-wox-gix")};
        std::vector<std::unique_ptr<IdleProgram>> programs;
        for (const QString &name : names) {
            const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + name;
            QVERIFY2(QFile::exists(binary), qPrintable(binary));
            auto program = std::make_unique<IdleProgram>();
            program->name = name;
            QDir root(program->dir.path());
            for (const char *sub : {"runtime", "home", "dump"})
                QVERIFY(root.mkpath(QString::fromLatin1(sub)));
            QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
            for (const char *key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
                env.insert(QString::fromLatin1(key), root.filePath(QStringLiteral("home")));
            env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
            program->process.setProcessEnvironment(env);
            // Output to a file: a pipe nobody reads would stall the program and flatter the figure.
            program->process.setProcessChannelMode(QProcess::MergedChannels);
            program->process.setStandardOutputFile(program->logPath());
            QStringList arguments{QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1"),
                                  QStringLiteral("--db"), root.filePath(QStringLiteral("store.sqlite")),
                                  QStringLiteral("--dump-dir"), root.filePath(QStringLiteral("dump")),
                                  QStringLiteral("--rc-port"), QString::number(freePort())};
            if (name == QLatin1String("qem-ovik2"))
                arguments << QStringLiteral("--telnetRcPort") << QString::number(freePort());
            program->process.start(binary, arguments);
            QVERIFY2(program->process.waitForStarted(5000), qPrintable(name));
            programs.push_back(std::move(program));
        }
        for (const auto &program : programs) {
            QTRY_VERIFY2_WITH_TIMEOUT(program->isReady() || program->process.state() == QProcess::NotRunning,
                                      qPrintable(program->name), ReadyTimeoutMs);
            QVERIFY2(program->process.state() == QProcess::Running, qPrintable(program->name + QStringLiteral(" ended")));
        }

        const int seconds = measureSeconds();
        const QString loadBefore = loadAverage();
        QElapsedTimer wall;
        wall.start();
        for (const auto &program : programs)
            program->cpuAtStart = cpuSeconds(program->process.processId());
        QTest::qWait(seconds * 1000);
        for (const auto &program : programs)
            program->cpuAtEnd = cpuSeconds(program->process.processId());
        const double wallSeconds = wall.nsecsElapsed() / 1e9;

        std::printf("idle with 1 simulated board, %.0f s each, all six at once (%s before, %s after):\n",
                    wallSeconds, qPrintable(loadBefore), qPrintable(loadAverage()));
        for (const auto &program : programs) {
            QVERIFY2(program->cpuAtStart >= 0 && program->cpuAtEnd >= 0, qPrintable(program->name));
            const double percent = 100.0 * (program->cpuAtEnd - program->cpuAtStart) / wallSeconds;
            std::printf("  %-12s %6.2f %% of a core; %s\n", qPrintable(program->name), percent,
                        bench::goal("share of a core", percent, bench::Bound::Under, GoalPercent, " %").constData());
        }
        for (const auto &program : programs) {
            program->process.terminate();
            if (!program->process.waitForFinished(5000)) {
                program->process.kill();
                program->process.waitForFinished(5000);
            }
        }
    }
};

QEM_BENCH_GUILESS_MAIN(bench_idle)
#include "bench_idle.moc"
