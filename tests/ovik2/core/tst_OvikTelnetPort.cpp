// The text remote control as the program wires it: a real client on the loopback port, the
// parameters reaching the committed configuration and every board, refusals, and a timed run.

#include "OvikCore.h"
#include "OvikDevice.h"
#include "OvikDeviceGlobal.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>
#include "OvikTelnetRemoteControl.h"
#include "config/OvikConfigDispatcher.h"

#include "CoreWaits.h"
#include "FreePort.h"
#include "MessageCapture.h"
#include "QueuedCalls.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Keeps one OvikCore with two simulated boards and one TCP client alive for all cases. A case
// sends a text line, which the core's telnetRc handles, and then checks the reply, the commits
// signalled by OvikConfigDispatcher, and the configuration held by the core and the board objects.
// Settings are not reset in between: what one case or row commits is the starting point of the
// next, so the order of the slots and rows matters.
class TestOvikTelnetPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void listensOnLoopbackAndLogsClients();
    void parameterChangesTemplateAndEveryBoardInOneCommit_data();
    void parameterChangesTemplateAndEveryBoardInOneCommit();
    void refusedParameterIsToldToTheClient_data();
    void refusedParameterIsToldToTheClient();
    void parameterDuringARunKeepsTheRunFlags();
    void timedRunReportsBlockedEvents();

private:
    bool waitState(FsmState state, int timeoutMs = 15000);
    QByteArray nextLine(int timeoutMs = 5000);
    // Lines up to and including the first that starts with prefix.
    QList<QByteArray> linesUntil(const QByteArray &prefix, int timeoutMs = 15000);
    void send(const QByteArray &line);
    OvikDevice *board(const DeviceIndex &index) const;

    // Holds the database file, and is declared before m_core so that it is destroyed after it.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QStringList m_startLog; // what the start-up logged (captures cannot nest)
    std::unique_ptr<OvikCore> m_core;
    std::unique_ptr<QTcpSocket> m_client;
    // Kept in the registry's order, in which timedRunReportsBlockedEvents() expects the per-board
    // lines.
    QList<DeviceIndex> m_boards;
};

// The module, the simulated boards and the options are set first, so that they are in place when
// the core is built. A failed check here makes Qt Test skip the cases.
void TestOvikTelnetPort::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    registerSimulatedOvikBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options.noGui = true;
    // Asks for two boards; the size checks below and the two "blocked" lines of the timed run
    // count on that number.
    options.simulate = QStringLiteral("2");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    m_port = freeTcpPort();
    QVERIFY(m_port != 0);
    // Has to cover both the start-up and the client's connection. It ends with this method, which
    // leaves later cases free to open their own capture.
    auto startLog = std::make_unique<MessageCapture>();
    m_core = std::make_unique<OvikCore>(true, m_port);
    QVERIFY(m_core->telnetRc);
    QTRY_COMPARE(m_core->telnetRc->serverPort(), m_port);
    QVERIFY(waitState(FsmState::Ready));
    m_boards = SimulatedBoardRegistry::instance().indexes();
    QCOMPARE(m_boards.size(), 2);
    QCOMPARE(m_core->devices.size(), 2);

    m_client = std::make_unique<QTcpSocket>();
    m_client->connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(m_client->waitForConnected(5000));
    // A connected socket does not yet mean that the server has handled the client. The answer to
    // this line proves it has, so the connection message is in the log before it is copied.
    send("state");
    QCOMPARE(nextLine(), QByteArray("state Ready"));
    m_startLog = startLog->messages();
}

// Takes things down in reverse: the client leaves while the server still exists, and the registry
// is emptied once the core is gone.
void TestOvikTelnetPort::cleanupTestCase()
{
    m_client.reset();
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
}

// Runs before each case and each data row. It discards input until 50 ms pass without any, because
// nextLine() takes whatever is first in the buffer, and a late state line would be mistaken for
// the reply to a new command.
void TestOvikTelnetPort::init()
{
    // Nothing left over from the previous case.
    while (m_client->canReadLine() || m_client->waitForReadyRead(50))
        m_client->readAll();
}

bool TestOvikTelnetPort::waitState(FsmState state, int timeoutMs)
{
    return waitForCoreState(*m_core, state, timeoutMs);
}

// The newline completes the command, and flush() starts writing at once instead of leaving it to
// the event loop.
void TestOvikTelnetPort::send(const QByteArray &line)
{
    m_client->write(line + '\n');
    m_client->flush();
}

// Waits in slices of 50 ms with the event loop running, so other work in this thread goes on
// meanwhile. Returns a null array on timeout, which linesUntil() uses as its end mark, and may
// overrun the limit by about one slice.
QByteArray TestOvikTelnetPort::nextLine(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_client->canReadLine() && timer.elapsed() < timeoutMs) {
        QSignalSpy spy(m_client.get(), &QIODevice::readyRead);
        spy.wait(50);
    }
    return m_client->canReadLine() ? m_client->readLine().trimmed() : QByteArray();
}

// All lines share one time budget. On timeout the lines read so far are returned, so the caller
// must check that the last one has the prefix.
QList<QByteArray> TestOvikTelnetPort::linesUntil(const QByteArray &prefix, int timeoutMs)
{
    QList<QByteArray> lines;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Passes on what is left of the budget: 15000 ms with 14200 used gives 800. The lower
        // bound of 1 covers time running out after the loop's test.
        const QByteArray line = nextLine(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
        if (line.isNull())
            break;
        lines << line;
        if (line.startsWith(prefix))
            break;
    }
    return lines;
}

// Gives null for an index the core does not know and for a device of another type.
OvikDevice *TestOvikTelnetPort::board(const DeviceIndex &index) const
{
    const QSharedPointer<OvikDeviceGlobal> companion = m_core->devices.value(index);
    return companion ? qobject_cast<OvikDevice *>(companion->getDevice()) : nullptr;
}

// The first two messages were logged during initTestCase(), so they are looked up in m_startLog.
// The 9 set here stays in force, and the next case's first row expects it.
void TestOvikTelnetPort::listensOnLoopbackAndLogsClients()
{
    QVERIFY(m_startLog.contains(QStringLiteral("Text remote control: listening on 127.0.0.1 port %1").arg(m_port)));
    QVERIFY(m_startLog.contains(QStringLiteral("Text remote control: client 127.0.0.1 connected")));
    MessageCapture log;
    send("set matchWin 9");
    QTRY_VERIFY(log.contains(QStringLiteral("Text remote control: set matchWin 9")));
    // Committed before the next case counts commits.
    QTRY_COMPARE(OvikConfigDispatcher::instance()->getAppConfigCache().commonConfig.ovikCoreConfig.matchWin, 9u);
}

// A row picked on its own lacks what earlier ones set: "matchWin 33" counts on the latency of 20
// from the row before it.
void TestOvikTelnetPort::parameterChangesTemplateAndEveryBoardInOneCommit_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<quint32>("latency");
    QTest::addColumn<quint32>("matchWin");
    QTest::addColumn<quint32>("timeLimit");
    QTest::addColumn<int>("timeLimitEn");

    // Each row starts from the previous row's configuration.
    QTest::newRow("lat 20") << QByteArray("set lat 20") << 20u << 9u << 1000u << 0;
    QTest::newRow("matchWin 33") << QByteArray("set matchWin 33") << 20u << 33u << 1000u << 0;
    QTest::newRow("runTimeLimit 300") << QByteArray("set runTimeLimit 300") << 20u << 33u << 300u << 1;
    // Zero only switches the limit off; the 300 stays, here and in the next row.
    QTest::newRow("runTimeLimit 0") << QByteArray("set runTimeLimit 0") << 20u << 33u << 300u << 0;
    QTest::newRow("lat 0") << QByteArray("set lat 0") << 0u << 33u << 300u << 0;
}

void TestOvikTelnetPort::parameterChangesTemplateAndEveryBoardInOneCommit()
{
    QFETCH(QByteArray, command);
    QFETCH(quint32, latency);
    QFETCH(quint32, matchWin);
    QFETCH(quint32, timeLimit);
    QFETCH(int, timeLimitEn);

    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    // Set up before sending, so that the commit cannot slip past it.
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    send(command);
    QVERIFY(commits.wait(5000));
    // Whatever the text port did for the line has reached the dispatcher by now.
    QVERIFY(waitQueuedCallsVia(m_core->telnetRc, dispatcher));
    // Checked only after the queued calls are through, so a second commit, such as one for each
    // board, would be counted too.
    QCOMPARE(commits.count(), 1);

    const BaseDeviceAppConfig &config = dispatcher->getAppConfigCache();
    QCOMPARE(config.commonConfig.ovikCoreConfig.latency, latency);
    QCOMPARE(config.commonConfig.ovikCoreConfig.matchWin, matchWin);
    QCOMPARE(config.commonConfig.runLogicConfig.timeLimit, timeLimit);
    QCOMPARE(int(config.commonConfig.runLogicConfig.timeLimitEn), timeLimitEn);
    // The core keeps its own copy, which must match the dispatcher's.
    QCOMPARE(m_core->config, config);
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        const ModularDeviceConfig &entry = config.deviceConfigs.value(index);
        QCOMPARE(entry.ovikCoreConfig.latency, latency);
        QCOMPARE(entry.ovikCoreConfig.matchWin, matchWin);
        QCOMPARE(entry.runLogicConfig.timeLimit, timeLimit);
        // What the board object writes follows the commit.
        OvikDevice *device = board(index);
        QVERIFY(device);
        // The board object takes over a commit later than the dispatcher, so the key and latency
        // are retried; the other fields are compared once these have arrived.
        QTRY_COMPARE(device->configKey, dispatcher->getConfigKey());
        QTRY_COMPARE(device->config.ovikCoreConfig.latency, latency);
        QCOMPARE(device->config.ovikCoreConfig.matchWin, matchWin);
        QCOMPARE(int(device->config.runLogicConfig.timeLimitEn), timeLimitEn);
    }
}

// The last column tells the two refusals apart: a bad value is also logged as a warning, while an
// unknown key is only answered to the client.
void TestOvikTelnetPort::refusedParameterIsToldToTheClient_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("logged");

    QTest::newRow("lat -1") << QByteArray("set lat -1") << QByteArray("warn Invalid value (-1) for key (lat)") << true;
    QTest::newRow("lat 4294967296") << QByteArray("set lat 4294967296")
                                    << QByteArray("warn Invalid value (4294967296) for key (lat)") << true;
    QTest::newRow("matchWin abc") << QByteArray("set matchWin abc")
                                  << QByteArray("warn Invalid value (abc) for key (matchWin)") << true;
    QTest::newRow("matchWin -8") << QByteArray("set matchWin -8") << QByteArray("warn Invalid value (-8) for key (matchWin)")
                                 << true;
    QTest::newRow("runTimeLimit -5") << QByteArray("set runTimeLimit -5")
                                     << QByteArray("warn Invalid value (-5) for key (runTimeLimit)") << true;
    QTest::newRow("LAT") << QByteArray("set LAT 20")
                         << QByteArray("warn Undefined remote param(LAT) use one of these: lat matchWin runTimeLimit") << false;
    QTest::newRow("unknown") << QByteArray("set gain 4")
                             << QByteArray("warn Undefined remote param(gain) use one of these: lat matchWin runTimeLimit")
                             << false;
}

void TestOvikTelnetPort::refusedParameterIsToldToTheClient()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, logged);

    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    // A copy, not a reference to the cache, so that it keeps the state from before the command.
    const BaseDeviceAppConfig before = dispatcher->getAppConfigCache();
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    MessageCapture log;
    send(command);
    QCOMPARE(nextLine(), reply);
    // The reply alone does not rule out a commit still on its way; with the queue drained, a count
    // of 0 means something.
    QVERIFY(waitQueuedCallsVia(m_core->telnetRc, dispatcher));
    QCOMPARE(commits.count(), 0);
    QCOMPARE(dispatcher->getAppConfigCache(), before);
    // Drops the five characters of "warn ", leaving the text as the log would hold it, such as
    // "Invalid value (-1) for key (lat)".
    const QString text = QString::fromUtf8(reply.mid(5));
    QCOMPARE(log.messages(QtWarningMsg).contains(text), logged);
}

void TestOvikTelnetPort::parameterDuringARunKeepsTheRunFlags()
{
    m_core->performLocalStart();
    QVERIFY(waitState(FsmState::Running));
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    QVERIFY(dispatcher->getAppConfigCache().isRun());
    // Created once the run flag is in the cache, so that the commit which set it cannot satisfy
    // the wait below.
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    send("set lat 21");
    QVERIFY(commits.wait(5000));
    const BaseDeviceAppConfig &config = dispatcher->getAppConfigCache();
    QCOMPARE(config.commonConfig.ovikCoreConfig.latency, 21u);
    QVERIFY(config.isRun());
    QVERIFY(m_core->isRun());
    // Without this wait the state could be read before the state machine had acted on a request,
    // and a run about to end would still look like Running.
    QVERIFY(waitFsmTookRequests(*m_core->fsm));
    QCOMPARE(m_core->fsm->getState(), FsmState::Running);
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        // Once the new latency has reached the board object, the run flag is checked both there
        // and in the simulated board, so a commit that dropped it would show.
        QTRY_COMPARE(board(index)->config.ovikCoreConfig.latency, 21u);
        QVERIFY(board(index)->config.run);
        QVERIFY(SimulatedBoardRegistry::instance().board(index)->softRun());
    }
    // Brings the core back to Ready for the next case; the latency set during the run must outlast
    // it.
    m_core->performLocalStop();
    QVERIFY(waitState(FsmState::Ready));
    QCOMPARE(dispatcher->getAppConfigCache().commonConfig.ovikCoreConfig.latency, 21u);
}

// No stop command is sent: the limit of 1 has to end the run by itself, and the client must be
// told of the states passed on the way.
void TestOvikTelnetPort::timedRunReportsBlockedEvents()
{
    MessageCapture log;
    send("set runTimeLimit 1");
    send("start");
    const QList<QByteArray> lines = linesUntil("finished", 20000);
    // linesUntil() may have timed out, so the last line is checked; on failure the lines received
    // are printed.
    QVERIFY2(!lines.isEmpty() && lines.last() == "finished 2", lines.join(" | ").constData());
    QVERIFY(lines.contains("state Starting"));
    QVERIFY(lines.contains("state Running"));
    QVERIFY(lines.contains("state Ready"));
    // These lines come after "finished", where linesUntil() stops reading, one for each board.
    QList<QByteArray> blocked;
    for (int i = 0; i < 2; ++i)
        blocked << nextLine();
    for (int i = 0; i < 2; ++i) {
        const DeviceIndex index = m_boards.at(i);
        // The cast is unchecked and relies on initTestCase() having registered boards of this
        // type. The expected count is read from the board itself, since it is not known
        // beforehand.
        const auto *sim = static_cast<SimulatedOvikBoard *>(SimulatedBoardRegistry::instance().board(index));
        QCOMPARE(blocked.at(i), QStringLiteral("blocked %1 %2").arg(index.toString()).arg(sim->blockedEvents()).toUtf8());
    }
    QVERIFY(log.contains(QStringLiteral("Text remote control: start")));
}

// Sockets, queued calls and the waits above need an application object with an event loop, but no
// display.
QTEST_GUILESS_MAIN(TestOvikTelnetPort)
#include "tst_OvikTelnetPort.moc"
