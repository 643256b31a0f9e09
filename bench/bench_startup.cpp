// Start-up of the real programs to Ready with their simulated boards configured: each program is
// started without a window on a fresh store (first start) and again on the store the first start
// left (boards stored), and the time from starting the process to its state machine's "-> Ready"
// line is taken, with the board's configuration write seen before it.
// Run: build/bench/bench_startup

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double goalMs = 200;

struct StartResult
{
    double readyMs = -1;
    QByteArray output;
};

StartResult startToReady(const QString &binary, const QStringList &arguments, const QTemporaryDir &dir)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.debug=false"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    StartResult result;
    QElapsedTimer clock;
    clock.start();
    program.start(binary, arguments);
    while (clock.elapsed() < 20000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(20);
        result.output += program.readAll();
        if (result.output.contains("-> Ready")) {
            result.readyMs = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    result.output += program.readAll();
    return result;
}

quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

class bench_startup : public QObject
{
    Q_OBJECT

private slots:
    void toReady_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("boards");
        QTest::newRow("qem-ovik2, 1 board") << "qem-ovik2" << 1;
        QTest::newRow("qem-ovik2, 8 boards") << "qem-ovik2" << 8;
        QTest::newRow("qem-hov16ve, 1 board") << "qem-hov16ve" << 1;
    }

    void toReady()
    {
        QFETCH(QString, program);
        QFETCH(int, boards);
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + program;
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        std::vector<double> first, again;
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir dir;
            for (const char *sub : {"runtime", "home", "dump"})
                QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
            QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            const QStringList arguments{QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QString::number(boards),
                                        QStringLiteral("--db"), dir.filePath(QStringLiteral("store.sqlite")),
                                        QStringLiteral("--dump-dir"), dir.filePath(QStringLiteral("dump")),
                                        QStringLiteral("--rc-port")};
            for (std::vector<double> *figures : {&first, &again}) {
                QStringList withPorts = arguments;
                withPorts << QString::number(freePort());
                if (program == QLatin1String("qem-ovik2"))
                    withPorts << QStringLiteral("--telnetRcPort") << QString::number(freePort());
                const StartResult result = startToReady(binary, withPorts, dir);
                QVERIFY2(result.readyMs >= 0, result.output.right(3000).constData());
                figures->push_back(result.readyMs);
            }
        }
        std::printf("start-up to Ready, %-11s %2d board(s): %6.1f ms first start, %6.1f ms with the boards stored "
                    "(median of %d; goal < %.0f ms)\n",
                    qPrintable(program), boards, median(first), median(again), int(first.size()), goalMs);
    }
};

QTEST_GUILESS_MAIN(bench_startup)
#include "bench_startup.moc"
