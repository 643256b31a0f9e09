// A burst of parameter changes on qem-ovik2's text port (5000 "set lat" lines at once) while a
// run-control peer asks for the status every 20 ms: the longest wait for a status answer, the
// time until the burst's last value is stored, and how many versions the store kept of it.
// Run: build/bench/bench_text_burst

#include "BenchFigures.h"

#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/RecordJson.h>

#include <lib-common/DaqModule.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Starts the program on two free ports and sends the whole burst down one socket without waiting
// for replies. A loop then alternates between a timed status question on the other socket and a
// look into the program's store file, until the burst's last value is read there or 30 s have
// passed. The latency variable carries the newest stored value from one look to the next, and the
// versions counted before the burst are subtracted at the end.
quint16 freePort()
{
    // Port 0 lets the system choose; the server closes on return, which frees the number for the
    // program to bind.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// Retries because the program has only just been started and may not listen yet. With 200 attempts
// of at most 100 ms and a 25 ms pause after each, it gives up after about 25 s at the latest;
// abort() returns the socket to its unconnected state for the next attempt.
bool connectTo(QTcpSocket &socket, quint16 port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        socket.abort();
        QTest::qWait(25);
    }
    return false;
}

// The versions stored of the selected configuration, and the newest one's latency.
int storedVersions(const QString &path, quint32 *latency)
{
    ConfigStore store;
    // -1 keeps a store that does not open apart from one without versions (0); in both cases
    // *latency keeps its earlier value.
    if (!store.openReadOnly(path).isEmpty())
        return -1;
    const ConfigStore::Location at{DaqModule(DaqModule::Ovik2Program), QStringLiteral("local"), QStringLiteral("default")};
    const QList<ConfigStore::Stored> versions = store.configVersions(at, QStringLiteral("default"));
    if (!versions.isEmpty())
        if (const auto config = appConfigFromJson(QJsonDocument::fromJson(versions.last().text).object()))
            *latency = config->commonConfig.ovikCoreConfig.latency;
    return versions.size();
}

} // namespace

class bench_text_burst : public QObject
{
    Q_OBJECT

private slots:
    void burst()
    {
        QTemporaryDir dir;
        for (const char *sub : {"runtime", "home"})
            QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.debug=false"));
        const QString db = dir.filePath(QStringLiteral("store.sqlite"));
        const quint16 rcPort = freePort();
        const quint16 textPort = freePort();
        QProcess program;
        program.setProcessEnvironment(env);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/qem-ovik2"),
                      {QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1"), QStringLiteral("--db"),
                       db, QStringLiteral("--rc-port"), QString::number(rcPort), QStringLiteral("--telnetRcPort"),
                       QString::number(textPort)});
        QTcpSocket rc, text;
        QVERIFY(connectTo(rc, rcPort));
        QVERIFY(connectTo(text, textPort));
        QTest::qWait(500); // settled in Ready
        quint32 latency = 0;
        const int before = storedVersions(db, &latency);

        constexpr int steps = 5000;
        QByteArray burst;
        for (int i = 0; i < steps; ++i)
            burst += "set lat " + QByteArray::number(30 + i % 40) + '\n';
        burst += "set lat 77\n";
        QElapsedTimer clock;
        clock.start();
        text.write(burst);
        // Hands over what the socket accepts now; any rest leaves while the event loop runs in
        // qWait below.
        text.flush();

        double longestMs = 0;
        int asked = 0;
        while (clock.elapsed() < 30000) {
            QElapsedTimer wait;
            wait.start();
            rc.write("{\"cmd\":\"status\"}\n");
            rc.flush();
            bool answered = false;
            while (!answered && wait.elapsed() < 10000) {
                rc.waitForReadyRead(5);
                // readLine() stands before the || so that each line is consumed even after the
                // answer; the other way round, canReadLine() would stay true and the loop would
                // not end.
                while (rc.canReadLine())
                    answered = rc.readLine().contains("\"reply\":\"status\"") || answered;
            }
            // An unanswered question counts with its full 10 s.
            longestMs = qMax(longestMs, wait.nsecsElapsed() / 1e6);
            ++asked;
            if (storedVersions(db, &latency) >= 0 && latency == 77)
                break;
            QTest::qWait(20);
        }
        const double storedMs = clock.nsecsElapsed() / 1e6;
        const int kept = storedVersions(db, &latency) - before;
        QCOMPARE(latency, 77u);
        std::printf("text-port burst of %d changes: longest run-control status answer %.1f ms of %d asked (%s); "
                    "last value stored after %.0f ms; %d versions stored\n",
                    steps + 1, longestMs, asked,
                    bench::goal("longest answer", longestMs, bench::Bound::Under, 100, " ms").constData(), storedMs, kept);
        program.terminate();
        program.waitForFinished(10000);
    }
};

QEM_BENCH_GUILESS_MAIN(bench_text_burst)
#include "bench_text_burst.moc"
