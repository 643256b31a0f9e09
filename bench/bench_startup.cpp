// Start-up of the real programs to Ready with their simulated boards configured. Each program of the
// table is started on a fresh store (first start) and again on the store the first start left
// (boards stored), without a window and with one (offscreen). The figure is the time from starting
// the process until both its state machine's "-> Ready" line and every board's "Configuration N
// written" line have been seen (whichever comes last); a start that ends in Error or never gets
// there fails. Medians of several rounds; the load average is printed with them.
// Run: build/bench/bench_startup

#include "BenchFigures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using bench::loadAverage;
using bench::median;

namespace {

constexpr double goalMs = 200;
constexpr int rounds = 7;
constexpr int giveUpMs = 20000;

// Every program, the boards it simulates and the arguments it needs beyond the common ones.
struct Subject
{
    const char *program;
    const char *simulate; // the value of --simulate
    int boards;
    const char *boardsText;
    bool textRcPort; // qem-ovik2's text run control takes no port 0: it gets a free port
};

const Subject subjects[] = {
    {"qem-ovik2", "1", 1, "1 board", true},
    {"qem-ovik2", "8", 8, "8 boards", true},
    {"qem-hov16ve", "1", 1, "1 board", false},
    {"qem-kivra", "1", 1, "1 board", false},
    {"qem-kivra", "16", 16, "16 boards", false},
    {"qem-kivra", "64", 64, "64 boards", false},
    {"qem-yit-kib", "1", 1, "1 controller", false},
    {"qem-wox-kib", "1", 1, "1 controller", false},
    {"qem-wox-gix", "2", 2, "1 40-LVDS + 1 16-SFP unit", false},
};

enum class Window { None, Offscreen };

struct StartResult
{
    double readyMs = -1;      // the state machine's "-> Ready"
    double configuredMs = -1; // the last board's first configuration write
    QString failure;
    QByteArray output;

    double figure() const { return std::max(readyMs, configuredMs); }
};

QProcessEnvironment environmentIn(const QTemporaryDir &dir, Window window)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
    // The boards' write lines on, the rest of the debug output off (it costs time of its own).
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.debug=false;qem.device.config.debug=true"));
    if (window == Window::Offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Reads the program's lines as they come and notes when Ready and each board's write are seen.
class StartWatcher
{
public:
    StartWatcher(int boards, StartResult &result) : m_boards(boards), m_result(result) {}

    bool done() const { return m_result.readyMs >= 0 && m_result.configuredMs >= 0; }

    void take(const QByteArray &bytes, double nowMs)
    {
        static const QRegularExpression written(QStringLiteral("^\\[([^\\]]+)\\] Configuration -?\\d+ written$"));
        m_result.output += bytes;
        m_pending += bytes;
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (line.contains(QLatin1String("-> Error")) && m_result.failure.isEmpty())
                m_result.failure = QStringLiteral("Error before Ready: ") + line;
            if (m_result.readyMs < 0 && line.contains(QLatin1String("-> Ready")))
                m_result.readyMs = nowMs;
            if (const QRegularExpressionMatch match = written.match(line); match.hasMatch()) {
                m_configured.insert(match.captured(1));
                if (m_result.configuredMs < 0 && m_configured.size() == m_boards)
                    m_result.configuredMs = nowMs;
            }
        }
    }

private:
    int m_boards;
    StartResult &m_result;
    QByteArray m_pending;
    QSet<QString> m_configured;
};

StartResult startToReady(const QString &binary, const QStringList &arguments, int boards, const QTemporaryDir &dir,
                         Window window)
{
    QProcess program;
    program.setProcessEnvironment(environmentIn(dir, window));
    program.setProcessChannelMode(QProcess::MergedChannels);
    StartResult result;
    StartWatcher watcher(boards, result);
    QElapsedTimer clock;
    clock.start();
    program.start(binary, arguments);
    while (clock.elapsed() < giveUpMs && program.state() != QProcess::NotRunning && !watcher.done()
           && result.failure.isEmpty()) {
        program.waitForReadyRead(20);
        watcher.take(program.readAll(), clock.nsecsElapsed() / 1e6);
    }
    if (result.failure.isEmpty() && !watcher.done())
        result.failure = result.readyMs < 0 ? QStringLiteral("no Ready") : QStringLiteral("boards not all configured");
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

} // namespace

class bench_startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { std::printf("start-up to Ready with the boards configured; %s\n", qPrintable(loadAverage())); }

    void toReady_data()
    {
        QTest::addColumn<int>("subject");
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(std::size(subjects)); ++i) {
            const Subject &s = subjects[i];
            QTest::addRow("%s, %s, no window", s.program, s.boardsText) << i << int(Window::None);
            QTest::addRow("%s, %s, window", s.program, s.boardsText) << i << int(Window::Offscreen);
        }
    }

    void toReady()
    {
        QFETCH(int, subject);
        QFETCH(int, window);
        const Subject &s = subjects[subject];
        const Window mode = Window(window);
        const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + QLatin1String(s.program);
        QVERIFY2(QFile::exists(binary), qPrintable(binary));
        std::vector<double> first, again, firstReady, againReady;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir dir;
            for (const char *sub : {"runtime", "home", "dump"})
                QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
            QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QStringList arguments{QStringLiteral("--simulate"), QLatin1String(s.simulate),
                                  QStringLiteral("--db"), dir.filePath(QStringLiteral("store.sqlite")),
                                  QStringLiteral("--dump-dir"), dir.filePath(QStringLiteral("dump")),
                                  QStringLiteral("--rc-port"), QStringLiteral("0")};
            if (mode == Window::None)
                arguments.prepend(QStringLiteral("--no-gui"));
            for (auto [figures, ready] : {std::pair{&first, &firstReady}, std::pair{&again, &againReady}}) {
                QStringList withPorts = arguments;
                if (s.textRcPort)
                    withPorts << QStringLiteral("--telnetRcPort") << QString::number(freePort());
                const StartResult result = startToReady(binary, withPorts, s.boards, dir, mode);
                QVERIFY2(result.failure.isEmpty(),
                         qPrintable(result.failure + QLatin1Char('\n') + QString::fromUtf8(result.output.right(3000))));
                figures->push_back(result.figure());
                ready->push_back(result.readyMs);
            }
        }
        const double firstMs = median(first), againMs = median(again);
        std::printf("%-11s %-26s %-9s first start %6.1f ms (Ready at %6.1f), boards stored %6.1f ms (Ready at %6.1f), "
                    "medians of %d; %s\n",
                    s.program, s.boardsText, mode == Window::None ? "no window" : "window", firstMs, median(firstReady),
                    againMs, median(againReady), rounds,
                    bench::goal("slower median", std::max(firstMs, againMs), bench::Bound::Under, goalMs, " ms").constData());
    }
};

QEM_BENCH_GUILESS_MAIN(bench_startup)
#include "bench_startup.moc"
