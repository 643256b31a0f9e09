// qem-ovik2 as a process: the command line's text-port option, a run-control peer over TCP running
// and refusing runs, and a client on the text port setting parameters and running a timed run.

#include "FreePort.h"
#include "IsolatedEnvironment.h"
#include "RcTestClient.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DaqModule.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/RecordJson.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// With QEM_BIN_DIR unset the directory part is empty and the path becomes "/qem-ovik2"; the
// existence check in initTestCase then fails and prints the path it tried.
QString programPath()
{
    return qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-ovik2");
}

// A text-port client reading whole lines.
class TextClient
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(5000);
    }
    // The newline is added here, so the caller leaves it off the last line; text with newlines
    // inside goes out as several commands in one write, which the burst test uses.
    void send(const QByteArray &line)
    {
        m_socket.write(line + '\n');
        m_socket.flush();
    }
    // A null array means that no whole line came before the time was up or the connection closed;
    // until() relies on that to tell the end of input from a line.
    QByteArray next(int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        // Waiting in slices of 50 ms lets the loop look at the timer and the connection again
        // between them, so a call may run over its time by about one slice.
        while (!m_socket.canReadLine() && timer.elapsed() < timeoutMs
               && m_socket.state() == QAbstractSocket::ConnectedState)
            m_socket.waitForReadyRead(50);
        // Asked once more because the loop also ends on a closed connection or a spent timer; a
        // line already in the buffer is still returned. trimmed() takes off the line ending.
        return m_socket.canReadLine() ? m_socket.readLine().trimmed() : QByteArray();
    }
    // Lines up to and including the first starting with prefix.
    QList<QByteArray> until(const QByteArray &prefix, int timeoutMs = 20000)
    {
        QList<QByteArray> lines;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Each line gets what is left of the whole time: with 5000 ms allowed and 1200 ms
            // gone, next() may wait 3800 ms. The lower bound of 1 covers the clock passing the
            // limit between the loop's test and this subtraction.
            const QByteArray line = next(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
            // On a time-out the lines read so far are returned without the wanted one, so a caller
            // has to look at the last line and not just at whether the list is empty.
            if (line.isNull())
                break;
            lines << line;
            // Reading stops right at the match; lines sent after it stay in the socket for the
            // next call.
            if (line.startsWith(prefix))
                break;
        }
        return lines;
    }

private:
    QTcpSocket m_socket;
};

} // namespace

// One program process, one store file, one run-control connection and one text connection serve
// the test functions, which Qt Test runs in the order declared here. What one function leaves
// behind, such as the latency held or the state of the run, is where the next one starts, so a
// function that starts a run has to see it back in Ready. The bad-port test stands apart, with a
// process and a directory of its own.
class TestOvikProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void badTextPortPrintsHelpAndExitsCleanly_data();
    void badTextPortPrintsHelpAndExitsCleanly();

    void runControlPeerStartsAndStopsARun();
    void textPortParameterIsOneCommitForTemplateAndBoards();
    void textPortRefusalsReachTheClient_data();
    void textPortRefusalsReachTheClient();
    void textPortTimedRunReportsBlockedEvents();
    void burstOfParameterChangesStoresTheNewest();

private:
    bool waitReady(int timeoutMs = 20000);
    // Sets the latency over the text port and waits until the store holds it; the version's key.
    ConfigKey storeLatency(quint32 latency);
    QJsonObject startRun(const QString &runIndex, qint64 runNumber);
    bool stopRun(const QString &runIndex, qint64 runNumber);
    // Versions of the selected configuration in the store file, and the newest as a document.
    int storedVersions(BaseDeviceAppConfig *latest = nullptr) const;
    // The stored versions of the selected configuration, oldest first.
    QList<ConfigStore::Stored> storedEntries() const;
    static std::optional<BaseDeviceAppConfig> documentOf(const ConfigStore::Stored &version);

    // Holds the log, the database and the dump directory of the shared process. Declared before
    // m_process, it is destroyed after it, so the directory outlives the process using it.
    QTemporaryDir m_dir;
    quint16 m_rcPort = 0;
    // Zero until the program has logged that it listens on the port it was given; the start loop
    // in initTestCase runs on this value.
    quint16 m_textPort = 0;
    QProcess m_process;
    RcTestClient m_rc;
    TextClient m_text;
};

void TestOvikProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
    // The run-control server on any free port, read back from the log; the text port, which must be
    // named, on one free a moment ago, and again on another when the program could not take it. A
    // port is used only once the program says it listens there: a port picked a moment ago may
    // have gone to another program meanwhile, whose server would answer in its place.
    const QString log = m_dir.filePath(QStringLiteral("program.log"));
    const QRegularExpression rcListening(QStringLiteral("Remote control: listening on \\S+ port (\\d+)"));
    // The first group tells success from refusal, the second is the port, so one pattern ends the
    // wait in both cases.
    const QRegularExpression textListening(QStringLiteral("Text remote control: (listening on \\S+|cannot listen on \\S+) port (\\d+)"));
    // Reads the log from its beginning at each call. A file that cannot be opened yet gives an
    // empty match, which the wait below treats as "not logged yet".
    const auto logged = [&log](const QRegularExpression &pattern) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? pattern.match(QString::fromUtf8(file.readAll())) : QRegularExpressionMatch();
    };
    m_process.setProcessEnvironment(isolatedEnvironment(m_dir));
    // Standard error goes to the same file as standard output, so the patterns find the messages
    // whichever of the two they are written to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    for (int attempt = 0; attempt < 5 && !m_textPort; ++attempt) {
        const quint16 textPort = freeTcpPort();
        QVERIFY(textPort);
        // The default open mode truncates the file when the process starts, so a refusal logged by
        // an earlier attempt cannot be matched in a later one.
        m_process.setStandardOutputFile(log);
        m_process.start(programPath(), {QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("2"),
                                        QStringLiteral("--db"), m_dir.filePath(QStringLiteral("db.sqlite")),
                                        QStringLiteral("--dump-dir"), m_dir.filePath(QStringLiteral("dump")),
                                        QStringLiteral("--rc-port"), QStringLiteral("0"),
                                        QStringLiteral("--telnetRcPort"), QString::number(textPort)});
        QVERIFY(m_process.waitForStarted(5000));
        // An early end of the process also ends the wait, instead of using up the 20 s; the check
        // after it then fails on the process state and names the log.
        const bool told = QTest::qWaitFor(
            [&] { return m_process.state() != QProcess::Running || (logged(rcListening).hasMatch() && logged(textListening).hasMatch()); },
            20000);
        QVERIFY2(told && m_process.state() == QProcess::Running, qPrintable(QStringLiteral("no listening ports in the log: ") + log));
        const QRegularExpressionMatch text = logged(textListening);
        // The port is compared as well as the word, so m_textPort is set just when this process
        // reports listening on the port chosen in this attempt.
        if (text.captured(1).startsWith(QLatin1String("listening")) && text.captured(2).toUInt() == textPort) {
            m_textPort = textPort;
            // The program was started with --rc-port 0, so the port it really got is known from
            // the log alone.
            m_rcPort = quint16(logged(rcListening).captured(1).toUInt());
        } else {
            m_process.terminate();
            // The old process has to be gone before the next attempt: a QProcess cannot be started
            // while it still runs, and the next start uses the same database file.
            QVERIFY(m_process.waitForFinished(20000));
        }
    }
    QVERIFY2(m_textPort && m_rcPort, "no free text port taken in five starts");
    QVERIFY2(m_rc.connectTo(m_rcPort, 5000), "run-control server not reachable");
    QVERIFY(waitReady());
    QVERIFY(m_text.connectTo(m_textPort));
}

void TestOvikProgram::cleanupTestCase()
{
    // The process is not running when initTestCase failed before a start or after an early end. A
    // request to terminate comes first, and a kill follows if the process has not ended after 10
    // s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool TestOvikProgram::waitReady(int timeoutMs)
{
    return m_rc.pollStatusState(QStringLiteral("Ready"), timeoutMs);
}

// The latency must differ from the one held. Setting the same value again makes no commit, as the
// burst test counts them, so the wait would run out and return -1.
ConfigKey TestOvikProgram::storeLatency(quint32 latency)
{
    const QList<ConfigStore::Stored> before = storedEntries();
    // With nothing stored, -1 stands below any key the store gives out, so the first version
    // counts as new.
    const ConfigKey last = before.isEmpty() ? -1 : before.last().key;
    m_text.send("set lat " + QByteArray::number(latency));
    QList<ConfigStore::Stored> after;
    // A version counts when its key is newer than the last one seen and its document holds the
    // wanted latency; an older version that happens to have the same latency does not end the
    // wait.
    const auto stored = [&] {
        after = storedEntries();
        if (after.isEmpty() || after.last().key <= last)
            return false;
        const auto document = documentOf(after.last());
        return document && document->commonConfig.ovikCoreConfig.latency == latency;
    };
    return QTest::qWaitFor(stored, 10000) ? after.last().key : ConfigKey(-1);
}

// Returns the run document once the run has reached Running, or an empty object when a step did
// not come in time; callers test for the empty object.
QJsonObject TestOvikProgram::startRun(const QString &runIndex, qint64 runNumber)
{
    m_rc.sendStart(runIndex, runNumber);
    if (!m_rc.waitForState(QStringLiteral("Starting")))
        return {};
    // The document is made on entering Running; the state event may come before or after it.
    const auto isDocument = [](const QJsonObject &o) {
        return o.value(QStringLiteral("event")).toString() == QLatin1String("runDocument");
    };
    const auto isRunning = [](const QJsonObject &o) {
        return o.value(QStringLiteral("event")).toString() == QLatin1String("state")
            && o.value(QStringLiteral("state")).toString() == QLatin1String("Running");
    };
    // Takes whichever of the two comes first, then waits for the other, so both orders end with
    // the document in hand and Running seen.
    const QJsonObject first = m_rc.waitFor([&](const QJsonObject &o) { return isDocument(o) || isRunning(o); });
    if (first.isEmpty())
        return {};
    if (isDocument(first))
        return m_rc.waitForState(QStringLiteral("Running")) ? first : QJsonObject();
    return m_rc.waitForEvent(QStringLiteral("runDocument"));
}

// Waiting for Ready as well as Stopping matters to the next start, which the program refuses in
// any other state.
bool TestOvikProgram::stopRun(const QString &runIndex, qint64 runNumber)
{
    m_rc.sendStop(runIndex, runNumber);
    return m_rc.waitForState(QStringLiteral("Stopping")) && m_rc.waitForState(QStringLiteral("Ready"));
}

// Opens the file anew at each call, on a connection apart from the program's, so it shows what has
// been written by now and not what the program holds in memory. An unreadable store and a store
// without a selected configuration both give an empty list; storedVersions() tells them apart.
QList<ConfigStore::Stored> TestOvikProgram::storedEntries() const
{
    ConfigStore store;
    // openReadOnly() returns an error text, so an empty one means success.
    if (!store.openReadOnly(m_dir.filePath(QStringLiteral("db.sqlite"))).isEmpty())
        return {};
    for (const ConfigStore::Summary &entry : store.summary()) {
        if (entry.calibration || entry.kind != qint32(DaqModule::Ovik2Program) || !entry.selected)
            continue;
        return store.configVersions(ConfigStore::Location{DaqModule(entry.kind), entry.site, entry.instance}, entry.name);
    }
    return {};
}

std::optional<BaseDeviceAppConfig> TestOvikProgram::documentOf(const ConfigStore::Stored &version)
{
    return appConfigFromJson(QJsonDocument::fromJson(version.text).object());
}

// Returns -1 when the store cannot be opened and 0 when no configuration of this program is
// selected. The document in latest is left as it was when there is no version or the newest one
// cannot be converted.
int TestOvikProgram::storedVersions(BaseDeviceAppConfig *latest) const
{
    ConfigStore store;
    if (!store.openReadOnly(m_dir.filePath(QStringLiteral("db.sqlite"))).isEmpty())
        return -1;
    for (const ConfigStore::Summary &entry : store.summary()) {
        if (entry.calibration || entry.kind != qint32(DaqModule::Ovik2Program) || !entry.selected)
            continue;
        const ConfigStore::Location at{DaqModule(entry.kind), entry.site, entry.instance};
        const QList<ConfigStore::Stored> versions = store.configVersions(at, entry.name);
        if (latest && !versions.isEmpty()) {
            const auto config = appConfigFromJson(QJsonDocument::fromJson(versions.last().text).object());
            if (config)
                *latest = *config;
        }
        return versions.size();
    }
    return 0;
}

void TestOvikProgram::badTextPortPrintsHelpAndExitsCleanly_data()
{
    // The rows are text that is no number, values below the range, and values above it. 65536 is
    // one more than a 16-bit port can hold and 4294967296 is 2^32; cut down to 16 or 32 bits, both
    // would turn into 0.
    QTest::addColumn<QString>("value");
    QTest::newRow("x12") << "x12";
    QTest::newRow("-1") << "-1";
    QTest::newRow("0") << "0";
    QTest::newRow("65536") << "65536";
    QTest::newRow("4294967296") << "4294967296";
}

void TestOvikProgram::badTextPortPrintsHelpAndExitsCleanly()
{
    QFETCH(QString, value);
    QTemporaryDir dir;
    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(dir));
    // The value is joined to the option with "=", so "-1" arrives as the option's value and not as
    // an argument of its own.
    process.start(programPath(), {QStringLiteral("--no-gui"), QStringLiteral("--db"), dir.filePath(QStringLiteral("db.sqlite")),
                                  QStringLiteral("--telnetRcPort=%1").arg(value)});
    QVERIFY(process.waitForFinished(15000));
    // Checked before the exit code, which means something just for a process that ended normally.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("Set port number for Zelvane's RemoteControl")), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("--telnetRcPort <telnetRcPort>")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("db.sqlite")))); // nothing of the program was built
}

void TestOvikProgram::runControlPeerStartsAndStopsARun()
{
    const QJsonObject document = startRun(QStringLiteral("2024-A"), 17);
    QVERIFY(!document.isEmpty());
    QCOMPARE(document.value(QStringLiteral("run")).toObject().value(QStringLiteral("runIndex")).toString(),
             QStringLiteral("2024-A"));
    QCOMPARE(document.value(QStringLiteral("client")).toObject().value(QStringLiteral("programType")).toInt(), 28);
    QString error;
    const auto config = appConfigFromJson(document.value(QStringLiteral("config")), &error);
    QVERIFY2(config, qPrintable(error));
    // Two boards, as asked for by --simulate 2 in initTestCase.
    QCOMPARE(config->getDeviceIndexEnabledMap().getEnabled().size(), 2);
    QVERIFY(config->isRun()); // the document carries the run flags of the run

    // A start while running, with the texts of the expected and the current state.
    m_rc.sendStart(QStringLiteral("2024-A"), 18);
    const QJsonObject refused = m_rc.waitForEvent(QStringLiteral("warning"));
    QCOMPARE(refused.value(QStringLiteral("text")).toString(), QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));
    // The warning carries the run number of the refused request, 18, not that of run 17 still
    // going on.
    QCOMPARE(refused.value(QStringLiteral("run")).toObject().value(QStringLiteral("runNumber")).toInt(), 18);

    // A stop with another run index is still a stop.
    QVERIFY(stopRun(QStringLiteral("2024-B"), 17));

    // The run has ended by now, so this stop is refused with a warning, and the program is still
    // Ready afterwards.
    m_rc.sendStop(QStringLiteral("2024-A"), 17);
    const QJsonObject notRunning = m_rc.waitForEvent(QStringLiteral("warning"));
    QCOMPARE(notRunning.value(QStringLiteral("text")).toString(),
             QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    QVERIFY(waitReady(3000));
}

void TestOvikProgram::textPortParameterIsOneCommitForTemplateAndBoards()
{
    const int before = storedVersions();
    QVERIFY(before > 0);
    m_text.send("set lat 20");
    BaseDeviceAppConfig stored;
    // The stored document is filled again at each try, so after the wait it is the version that
    // raised the count.
    QTRY_COMPARE_WITH_TIMEOUT(storedVersions(&stored), before + 1, 5000);
    // Every commit takes the next key: the next change, once stored, is the very next commit.
    const ConfigKey first = storedEntries().last().key;
    // Were the template and the boards committed one by one, the keys would move on by more than
    // one. If the first change has key 7, these two must get 8 and 9. The second puts the latency
    // back to 20, which the run document below is compared with.
    QCOMPARE(storeLatency(21), first + 1);
    QCOMPARE(storeLatency(20), first + 2);
    QCOMPARE(stored.commonConfig.ovikCoreConfig.latency, 20u);
    QCOMPARE(stored.deviceConfigs.size(), 2);
    for (const ModularDeviceConfig &board : qAsConst(stored.deviceConfigs))
        QCOMPARE(board.ovikCoreConfig.latency, 20u);

    // The run document of the next run is the configuration applied to the boards.
    const QJsonObject document = startRun(QStringLiteral("2024-C"), 1);
    QVERIFY(!document.isEmpty());
    const auto applied = appConfigFromJson(document.value(QStringLiteral("config")));
    QVERIFY(applied);
    QCOMPARE(applied->commonConfig.ovikCoreConfig.latency, 20u);
    for (const ModularDeviceConfig &board : qAsConst(applied->deviceConfigs))
        QCOMPARE(board.ovikCoreConfig.latency, 20u);
    QVERIFY(stopRun(QStringLiteral("2024-C"), 1));
}

void TestOvikProgram::textPortRefusalsReachTheClient_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    // The values are refused for being negative, not a number, or 2^32, one more than 32 bits can
    // hold. The last row shows that keys are case-sensitive: "LAT" is not "lat".
    QTest::newRow("lat -1") << QByteArray("set lat -1") << QByteArray("warn Invalid value (-1) for key (lat)");
    QTest::newRow("matchWin abc") << QByteArray("set matchWin abc") << QByteArray("warn Invalid value (abc) for key (matchWin)");
    QTest::newRow("runTimeLimit 4294967296") << QByteArray("set runTimeLimit 4294967296")
                                             << QByteArray("warn Invalid value (4294967296) for key (runTimeLimit)");
    QTest::newRow("LAT") << QByteArray("set LAT 20")
                         << QByteArray("warn Undefined remote param(LAT) use one of these: lat matchWin runTimeLimit");
}

void TestOvikProgram::textPortRefusalsReachTheClient()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    const int before = storedVersions();
    m_text.send(command);
    // Lines of other kinds that come before the warning are read and passed over; the comparison
    // below looks at the last one.
    QList<QByteArray> lines = m_text.until("warn", 5000);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.last(), reply);
    // A change sent after the refusal is the next commit, and the refusal stored nothing.
    const QList<ConfigStore::Stored> versions = storedEntries();
    QCOMPARE(versions.size(), before);
    const auto held = documentOf(versions.last());
    QVERIFY(held);
    const quint32 latency = held->commonConfig.ovikCoreConfig.latency;
    // A version wrongly committed by the refusal, even one written late, would have taken a key
    // and pushed this one to + 2. With a latency of 20 held, 21 is stored here and 20 again after
    // it, so each row leaves the value it found.
    QCOMPARE(storeLatency(latency + 1), versions.last().key + 1);
    QCOMPARE(storeLatency(latency), versions.last().key + 2);
}

void TestOvikProgram::textPortTimedRunReportsBlockedEvents()
{
    m_text.send("set runTimeLimit 1");
    m_text.send("start");
    // The list holds what came from the start of the run up to its end, so the state lines checked
    // below are searched for in it.
    const QList<QByteArray> lines = m_text.until("finished", 30000);
    QVERIFY2(!lines.isEmpty() && lines.last() == "finished 2", lines.join(" | ").constData());
    QVERIFY(lines.contains("state Running"));
    QVERIFY(lines.contains("state Ready"));
    const QRegularExpression blocked(QStringLiteral("^blocked OVIK2-[0-9A-F]+ [0-9]+$"));
    // The blocked lines follow the "finished" line, where until() stopped reading; one is expected
    // for each of the two simulated boards.
    for (int i = 0; i < 2; ++i) {
        const QString line = QString::fromUtf8(m_text.next());
        QVERIFY2(blocked.match(line).hasMatch(), qPrintable(line));
    }
    // The run-control peer saw the timed run's states as well.
    QVERIFY(m_rc.waitForState(QStringLiteral("Running")));
    QVERIFY(m_rc.waitForState(QStringLiteral("Ready")));
}

void TestOvikProgram::burstOfParameterChangesStoresTheNewest()
{
    QVERIFY(waitReady());
    const QList<ConfigStore::Stored> earlier = storedEntries();
    QVERIFY(!earlier.isEmpty());
    const ConfigKey lastKeyBefore = earlier.last().key;
    const std::optional<BaseDeviceAppConfig> held = documentOf(earlier.last());
    QVERIFY(held);
    constexpr int steps = 5000;
    QByteArray burst;
    QList<quint32> committed; // the latency of each commit, in commit order
    for (int i = 0; i < steps; ++i) {
        // The latencies go from 30 to 69 and round again, so neighbours in the burst always
        // differ, also at the step from 69 back to 30.
        const quint32 latency = 30 + quint32(i % 40);
        burst += "set lat " + QByteArray::number(latency) + '\n';
        // Only a change makes a commit. The first value is compared with the stored latency, the
        // later ones with the value before them. If 20 is held, all 5000 steps count; if 30 is
        // held, the first does not.
        if (committed.isEmpty() ? latency != held->commonConfig.ovikCoreConfig.latency : latency != committed.last())
            committed << latency;
    }
    // 77 lies outside 30 to 69, so it is always a change, and it marks the end of the burst.
    committed << 77;
    // The whole burst is handed to the socket at once; send() adds the newline of the last
    // command.
    m_text.send(burst + "set lat 77");

    // Run control answers meanwhile.
    m_rc.send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    QVERIFY(!m_rc.waitFor([](const QJsonObject &o) { return o.value(QStringLiteral("reply")) == QLatin1String("status"); })
                 .isEmpty());

    // What the store promises whatever its speed: the last commit's version is stored under the
    // last commit's key (every commit got its own, one more than the one before), and each
    // version it kept is the one committed under its key, in commit order. How many it keeps of
    // a burst is its speed, shown by bench_text_burst.
    QList<ConfigStore::Stored> all;
    // With 12 as the last key before and 5001 commits, the last commit has key 5013.
    const ConfigKey lastKey = lastKeyBefore + committed.size();
    // The list is read again at each try. Asking for at least the expected key lets a key that is
    // too high end the wait at once and fail in the exact comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(((all = storedEntries()), !all.isEmpty() && all.last().key >= lastKey), 60000);
    QList<ConfigStore::Stored> added;
    for (const ConfigStore::Stored &version : qAsConst(all))
        if (version.key > lastKeyBefore)
            added << version;
    QVERIFY(!added.isEmpty());
    QCOMPARE(added.last().key, lastKey);
    ConfigKey previous = lastKeyBefore;
    for (const ConfigStore::Stored &version : qAsConst(added)) {
        QVERIFY2(version.key > previous, qPrintable(QStringLiteral("key %1 after %2").arg(version.key).arg(previous)));
        previous = version.key;
        const std::optional<BaseDeviceAppConfig> stored = documentOf(version);
        QVERIFY(stored);
        // The key gives the place in the commit order: after key 12, key 13 is entry 0 with
        // latency 30, and key 5013 is entry 5000 with latency 77. Versions the store skipped leave
        // gaps in the keys but do not shift this.
        const quint32 latency = committed.at(int(version.key - lastKeyBefore - 1));
        QCOMPARE(stored->commonConfig.ovikCoreConfig.latency, latency);
        QCOMPARE(stored->deviceConfigs.size(), 2);
        for (const ModularDeviceConfig &board : qAsConst(stored->deviceConfigs))
            QCOMPARE(board.ovikCoreConfig.latency, latency);
    }
    // Reported and not checked, since fewer versions than commits are allowed here.
    qInfo().noquote() << QStringLiteral("%1 versions stored for %2 commits").arg(added.size()).arg(committed.size());
}

// Runs on a QCoreApplication: the sockets and the process need an event loop, but no display.
QTEST_GUILESS_MAIN(TestOvikProgram)
#include "tst_OvikProgram.moc"
