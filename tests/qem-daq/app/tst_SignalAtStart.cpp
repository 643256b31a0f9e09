// SIGTERM, SIGINT and SIGHUP that come at the very start of a program, the real binaries under
// QProcess: never the signal's default death. Before main(), while the shared libraries
// initialise (here one preloaded by this test holds the start on a FIFO of this test), the
// executable's pre-initialisers already watch it. While the application object is being made (here
// it waits for an X display that takes the connection but never answers, a loopback socket of this
// test) the signal is watched, so the start ends as without a display, by the program's own exit.
// A signal as soon as the program watches it is taken once the event loop runs: exit code 0, no
// lock left, on every start.

#include "IsolatedEnvironment.h"
#include "SignalDisposition.h"

#include <program-start/SanitizedBuild.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const programs[] = {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"};

QString binary(const QString &program)
{
    return qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + program;
}

// One signal kind per program, each kind for two of them.
void addProgramRows()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("signal");
    const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
    int next = 0;
    for (const char *program : programs) {
        const int signal = kinds[next++ % 3];
        QTest::addRow("%s, %s", program, strsignal(signal)) << QString::fromLatin1(program) << signal;
    }
}

} // namespace

class tst_SignalAtStart : public QObject
{
    Q_OBJECT

private slots:
    // The programs inherit this: a test run under nohup would otherwise never see SIGHUP handled.
    void initTestCase() { std::signal(SIGHUP, SIG_DFL); }
    void signalBeforeMainEndsCleanly_data();
    void signalBeforeMainEndsCleanly();
    void signalWhileApplicationIsMade_data();
    void signalWhileApplicationIsMade();
    void signalAsSoonAsWatchedEndsCleanly_data();
    void signalAsSoonAsWatchedEndsCleanly();
};

void tst_SignalAtStart::signalBeforeMainEndsCleanly_data()
{
    addProgramRows();
}

void tst_SignalAtStart::signalBeforeMainEndsCleanly()
{
#ifdef QEM_SANITIZED_BUILD
    QSKIP("a sanitizer build watches signals from main() on");
#else
    QFETCH(QString, program);
    QFETCH(int, signal);
    if (!QFile::exists(binary(program)))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("hold"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcessEnvironment env = isolatedEnvironment(dir);
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QEM_HOLD_START_LIBRARY));
    env.insert(QStringLiteral("QEM_TEST_HOLD_START"), fifo);
    QProcess process;
    int hold = -1;
    auto endAtReturn = qScopeGuard([&] {
        if (hold >= 0)
            ::close(hold);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    });
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(program), {"--no-gui", "--simulate", "1", "--rc-port", "0", "--db", dir.filePath("db.sqlite"),
                                    "--dump-dir", dir.filePath("dump")});
    QVERIFY(process.waitForStarted(10000));
    // The FIFO opens for writing once the program has it open for reading: it is held before main().
    const auto held = [&] {
        if (hold < 0)
            hold = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return hold >= 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(held() || process.state() != QProcess::Running, 30000);
    QVERIFY2(hold >= 0, qPrintable(process.readAll()));
    ::kill(pid_t(process.processId()), signal);
    // The signal is delivered before the held start runs on.
    ::close(hold);
    hold = -1;
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    const QString log = QString::fromLocal8Bit(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by the signal\n") + log));
    QVERIFY2(process.exitCode() == 0, qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("Termination signal received")), qPrintable(log));
    const QStringList locks = QDir(dir.filePath(QStringLiteral("runtime"))).entryList({QStringLiteral("*.lock")}, QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(' ')));
#endif
}

void tst_SignalAtStart::signalWhileApplicationIsMade_data()
{
    addProgramRows();
}

void tst_SignalAtStart::signalWhileApplicationIsMade()
{
    QFETCH(QString, program);
    QFETCH(int, signal);
    if (!QFile::exists(binary(program)))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));
    // An X display over TCP (port 6000 + display number) that takes the connection and says nothing.
    QTcpServer display;
    int number = 100;
    while (number < 1000 && !display.listen(QHostAddress::LocalHost, quint16(6000 + number)))
        ++number;
    QVERIFY2(display.isListening(), "no free port for a display");
    QTemporaryDir dir;
    QProcessEnvironment env = isolatedEnvironment(dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:%1").arg(number));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(binary(program), {"--simulate", "1", "--rc-port", "0", "--db", dir.filePath("db.sqlite")});
    QVERIFY(process.waitForStarted(10000));
    // Connected: the program is inside the making of its application object, waiting for the answer.
    QVERIFY2(display.waitForNewConnection(30000), qPrintable(process.readAllStandardError()));
    QTcpSocket *connection = display.nextPendingConnection();
    ::kill(pid_t(process.processId()), signal);
    // The signal is there before the display goes away.
    QTest::qWait(200);
    connection->abort();
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by the signal\n") + err));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(err.contains(program + QStringLiteral(": cannot open a display; use --no-gui")), qPrintable(err));
}

void tst_SignalAtStart::signalAsSoonAsWatchedEndsCleanly_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("signal");
    for (const char *program : programs)
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            QTest::addRow("%s, %s", program, strsignal(signal)) << QString::fromLatin1(program) << signal;
}

void tst_SignalAtStart::signalAsSoonAsWatchedEndsCleanly()
{
    QFETCH(QString, program);
    QFETCH(int, signal);
    if (!QFile::exists(binary(program)))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));
    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(binary(program), {"--no-gui", "--simulate", "1", "--rc-port", "0", "--db", dir.filePath("db.sqlite"),
                                    "--dump-dir", dir.filePath("dump")});
    QVERIFY(process.waitForStarted(10000));
    // Sent the moment the program's handler is in, long before its start is done.
    QElapsedTimer waited;
    waited.start();
    while (!catchesSignal(process.processId(), signal) && process.state() == QProcess::Running && waited.elapsed() < 30000)
        QThread::usleep(100);
    QVERIFY2(process.state() == QProcess::Running, qPrintable(process.readAll()));
    ::kill(pid_t(process.processId()), signal);
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    const QString log = QString::fromLocal8Bit(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by the signal\n") + log));
    QVERIFY2(process.exitCode() == 0, qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("Termination signal received")), qPrintable(log));
    const QStringList locks = QDir(dir.filePath(QStringLiteral("runtime"))).entryList({QStringLiteral("*.lock")}, QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(' ')));
}

QTEST_GUILESS_MAIN(tst_SignalAtStart)
#include "tst_SignalAtStart.moc"
