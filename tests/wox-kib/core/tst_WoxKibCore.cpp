// The core in the process with simulated controllers: the board set, the run sequence with its
// data-stream sequence numbers and run flags, the answers to the run-control peer, the reaction to
// its loss, and a board whose wiring fails part-way.

#include "WoxKibCore.h"
#include "WoxKibDevice.h"
#include "WoxKibDeviceGlobal.h"
#include "WoxKibSignalRouter.h"
#include "config/WoxKibConfigDispatcher.h"

#include "ControllerRunSteps.h"
#include "CoreWaits.h"
#include "FailingCore.h"
#include "MessageCapture.h"
#include "RcTestClient.h"
#include "RunFlags.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <memory>
#include <stdexcept>

namespace {

// A core whose wiring of a new board fails after the board and its companion exist.
using FailingWoxKibCore = FailingCore<WoxKibCore, WoxKibDeviceGlobal, WoxKibDevice>;

bool runFlags(const ModularDeviceConfig &board, bool expected)
{
    return runFlagsAre(board, expected);
}

} // namespace

// A case first calls makeCore, which builds a fresh core on simulated boards and wires it through
// the router, then waitReady, and only then starts runs or commits settings. Settings go through
// the dispatcher, as in the program, so the core, its state machine and its boards all receive
// them. The dispatcher, the router, the options and the board registry are shared by the whole
// process, so init and cleanup bring options, registry and dispatcher back to a known state around
// every case.
class tst_WoxKibCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nextSequenceNumber_data();
    void nextSequenceNumber();
    void startsWithTheEnabledBoardsFittedToTheirTtlWords();
    void settingsChangeKeepsTheBoards();
    void runsNumberTheStreamsAndSetTheFlags();
    void abortedRunStillUsesItsNumber();
    void runSteps_data();
    void runSteps();
    void remoteRunSendsTheRunDocument();
    void localStartKeepsTheRemoteStartEventNumber();
    void failedWiringLeavesNoBoardBehind();
    void runLimitEndsTheRun_data();
    void runLimitEndsTheRun();

private:
    void makeCore();
    // Ready with `boards` boards (all of the registry's when -1) made and connected.
    bool waitReady(int boards = -1);
    // Waits until the core's state machine is in the given state, and returns false on a timeout
    // instead of failing the test itself. Callers must therefore wrap it in QVERIFY.
    bool waitState(FsmState state, int timeoutMs = 15000);
    WoxKibDevice *board(const DeviceIndex &index) const;
    void commit(const std::function<void(BaseDeviceAppConfig &)> &edit);

    QTemporaryDir m_dir;
    // Numbers the database files, so each core starts with a file of its own and cannot load the
    // configuration an earlier case stored.
    int m_coreCount = 0;
    std::unique_ptr<WoxKibCore> m_core;
    // The simulated boards of the current core, filled by makeCore. It also lists boards that a
    // case disables later.
    QList<DeviceIndex> m_boards;
};

void tst_WoxKibCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Globals::instance().daqModule = DaqModule::WoxKibProgram;
    // Serial n reports 4 × n TTL words.
    SimulatedBoardFactory::registerKind(SimulatedWoxKibBoard::Kind, [](const DeviceIndex &index) {
        // The count depends on the serial, so serial 1 reports 4 words and serial 2 reports 8. A
        // list fitted to the wrong board's count is then noticed.
        auto *sim = new SimulatedWoxKibBoard(index);
        sim->setEk24TtlIoBuildParams({quint16(4 * index.serial), 0, 0});
        return sim;
    });
}

void tst_WoxKibCore::init()
{
    FrameworkOptions &options = FrameworkOptions::instance();
    // Assigning a default object clears whatever an earlier case changed, before the few options
    // needed here are set.
    options = FrameworkOptions();
    options.noGui = true;
    options.simulate = QStringLiteral("2");
    // Port 0 lets the system choose a free port, so parallel test programs do not collide. A peer
    // has to ask the server for the actual port.
    options.rcPort = 0;
}

void tst_WoxKibCore::cleanup()
{
    // The core goes first. It then no longer receives the empty configuration that is set on the
    // dispatcher below.
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
    // The dispatcher lives for the process: the next core must not start from this one's boards.
    WoxKibConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
    WoxKibConfigDispatcher::instance()->startupCfgs.clear();
    // Lets events that are still posted run now, before the next case builds its core.
    QCoreApplication::processEvents();
}

// The order counts: the database path is set before the core is constructed, and the router is
// given the core and its state machine before connectAll links them. The board indexes are read
// last, because the registry was emptied after the previous case and fills again only with the new
// core.
void tst_WoxKibCore::makeCore()
{
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_coreCount));
    m_core = std::make_unique<WoxKibCore>();
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    router->setReadoutAppCore(m_core.get());
    router->setDeviceMgrFsm(m_core->fsm);
    router->connectAll();
    m_boards = SimulatedBoardRegistry::instance().indexes();
}

bool tst_WoxKibCore::waitReady(int boards)
{
    // The default of -1 stands for all simulated boards. A case that has disabled one must pass
    // the smaller number, or it would wait for a board that never comes.
    return waitCoreStarted(*m_core, boards < 0 ? int(m_boards.size()) : boards);
}

bool tst_WoxKibCore::waitState(FsmState state, int timeoutMs)
{
    return waitForCoreState(*m_core, state, timeoutMs);
}

// Gives null when the core holds no companion for the index. The pointer is borrowed: it stays
// usable only while the core keeps the companion in its device map.
WoxKibDevice *tst_WoxKibCore::board(const DeviceIndex &index) const
{
    const QSharedPointer<WoxKibDeviceGlobal> companion = m_core->devices.value(index);
    return companion ? qobject_cast<WoxKibDevice *>(companion->getDevice()) : nullptr;
}

// Edits a copy of the cached configuration and commits it as a whole. All changes made in one edit
// therefore reach the subscribers together, in a single commit.
void tst_WoxKibCore::commit(const std::function<void(BaseDeviceAppConfig &)> &edit)
{
    WoxKibConfigDispatcher *dispatcher = WoxKibConfigDispatcher::instance();
    BaseDeviceAppConfig config = dispatcher->getAppConfigCache();
    edit(config);
    dispatcher->setConfig(config);
}

// The next number is one more than the previous, but never below 100, and after INT_MAX it starts
// again at 100. So 57 leads to 100 and 4711 to 4712.
void tst_WoxKibCore::nextSequenceNumber_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    QTest::newRow("first run after start-up") << 0 << 100;
    QTest::newRow("below the least") << 57 << 100;
    QTest::newRow("counts on") << 100 << 101;
    QTest::newRow("later run") << 4711 << 4712;
    QTest::newRow("negative") << -5 << 100;
    // Adding one to -1 gives 0, so this row catches a check that looks only for a negative result.
    QTest::newRow("minus one") << -1 << 100;
    QTest::newRow("one below the largest") << INT_MAX - 1 << INT_MAX;
    // INT_MAX + 1 would overflow a signed int, which is undefined in C++, so the wrap has to be
    // decided before the addition.
    QTest::newRow("past the largest starts again") << INT_MAX << 100;
}

void tst_WoxKibCore::nextSequenceNumber()
{
    QFETCH(int, previous);
    QFETCH(int, next);
    QCOMPARE(WoxKibCore::nextDravnetSeqNum(previous), next);
}

void tst_WoxKibCore::startsWithTheEnabledBoardsFittedToTheirTtlWords()
{
    makeCore();
    QCOMPARE(m_boards.size(), 2);
    QVERIFY(waitReady());
    QCOMPARE(m_core->devices.keys(), m_boards);
    QCOMPARE(m_core->getFsm(), static_cast<BaseFsm *>(m_core->fsm));
    QVERIFY(QMetaType::type("DeviceIndex") != QMetaType::UnknownType);
    // Each board's TTL list takes its own word count, filled from its start-up words.
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        // The word count becomes known only after the board has connected, so the list may reach
        // its size a little later than the core reports its start.
        QTRY_COMPARE(m_core->config.deviceConfigs.value(index).ek24TtlIoConfig.size(), int(4 * index.serial));
        const Ek24TtlIoConfig &words = m_core->config.deviceConfigs.value(index).ek24TtlIoConfig;
        // The expected start-up word at position k is k × 0x100 + k + 1 for the first eight, so
        // position 3 holds 0x0304. Positions from 8 on hold 0.
        for (int k = 0; k < words.size(); ++k)
            QCOMPARE(words.at(k).value, quint16(k < 8 ? k * 0x100 + k + 1 : 0));
        QCOMPARE(WoxKibConfigDispatcher::instance()->startupCfgs.value(index).size(), int(4 * index.serial));
    }
}

void tst_WoxKibCore::settingsChangeKeepsTheBoards()
{
    makeCore();
    QVERIFY(waitReady());
    // A copy of the map of shared pointers. Comparing it later compares the pointers, so a board
    // that was torn down and made again would fail even under the same index.
    const auto companions = m_core->devices;
    commit([](BaseDeviceAppConfig &config) {
        config.commonConfig.woxKibConfig.eastThr = 5;
        config.unify_config();
        config.allowRemoteControl = false;
    });
    QCOMPARE(m_core->config.commonConfig.woxKibConfig.eastThr, quint8(5));
    QCOMPARE(m_core->devices, companions);
    QVERIFY(!m_core->isRemoteControlAllowed());

    // A board no longer enabled goes; enabled again, it comes back once.
    const DeviceIndex gone = m_boards.first();
    commit([&](BaseDeviceAppConfig &config) { config.findDevice(gone).enabled = false; });
    // Checked without waiting: the device map must be up to date by the time the commit returns.
    QCOMPARE(m_core->devices.keys(), QList<DeviceIndex>{m_boards.last()});
    commit([&](BaseDeviceAppConfig &config) { config.findDevice(gone).enabled = true; });
    QCOMPARE(m_core->devices.keys(), m_boards);
}

void tst_WoxKibCore::runsNumberTheStreamsAndSetTheFlags()
{
    makeCore();
    QVERIFY(waitReady());
    const DeviceIndex a = m_boards.first();
    const DeviceIndex b = m_boards.last();
    commit([&](BaseDeviceAppConfig &config) { config.findDevice(b).enabled = false; });
    // One of the two boards is disabled, so readiness means a single connected board.
    QVERIFY(waitReady(1));
    QSignalSpy resets(m_core.get(), &WoxKibCore::dravnetResetAll);

    // A fresh core has no previous number, so the first run gets 100 and the following ones count
    // on from there.
    for (int seq : {100, 101, 102}) {
        m_core->performLocalStart();
        QVERIFY(waitState(FsmState::Running));
        // The reset signal, the state machine and the board's statistics must agree on the number.
        QCOMPARE(resets.last().at(0).toInt(), seq);
        QCOMPARE(m_core->fsm->dravnetSeqNum(), seq);
        QCOMPARE(m_core->devices.value(a)->getStats().seqNum, seq);
        QVERIFY(runFlags(m_core->config.commonConfig, true));
        QVERIFY(runFlags(m_core->config.deviceConfigs.value(a), true));
        // The disabled board takes no part in the run, so its flag stays off while the common one
        // is on.
        QVERIFY(runFlags(m_core->config.deviceConfigs.value(b), false));
        // The flags reached the dispatcher and, through it, the board, which runs.
        QVERIFY(runFlags(WoxKibConfigDispatcher::instance()->getAppConfigCache().deviceConfigs.value(a), true));
        // The board receives its configuration later than the core changes its own, hence the
        // wait. The cached copy counts only while configCacheValid is set.
        QTRY_VERIFY(board(a)->configCacheValid && board(a)->configCache.run);

        m_core->performLocalStop();
        QVERIFY(waitState(FsmState::Ready));
        QVERIFY(runFlags(m_core->config.commonConfig, false));
        QVERIFY(runFlags(m_core->config.deviceConfigs.value(a), false));
        QTRY_VERIFY(board(a)->configCacheValid && !board(a)->configCache.run);
    }
    // One reset for each of the three runs: stopping a run does not send another.
    QCOMPARE(resets.count(), 3);
}

void tst_WoxKibCore::abortedRunStillUsesItsNumber()
{
    makeCore();
    QVERIFY(waitReady());
    m_core->performLocalStart();
    QVERIFY(waitState(FsmState::Running));
    m_core->performLocalStop();
    QVERIFY(waitState(FsmState::Ready));

    // The next run is aborted right after Preparing.
    const auto abort = connect(m_core->fsm, &BaseFsm::stateChanged, this, [this](FsmState state) {
        if (state == FsmState::Preparing)
            m_core->fsm->setRequestState(FsmState::Error);
    });
    m_core->performLocalStart();
    QVERIFY(waitState(FsmState::Error));
    // If this link stayed, the next start would be aborted as well.
    disconnect(abort);
    // The completed run used 100 and the aborted one 101. The number is not given back, so two
    // attempts never share one and the next run gets 102.
    QCOMPARE(m_core->dravnetSeqNum, 101);
    QVERIFY(runFlags(m_core->config.commonConfig, false));
    // Reaching Error clears the start event number, so the next run does not inherit it from the
    // aborted one.
    QVERIFY(!m_core->startEvNum.isValid());

    // No request is made here: the state machine returns from Error to Ready by itself.
    QVERIFY(waitState(FsmState::Ready));
    m_core->performLocalStart();
    QVERIFY(waitState(FsmState::Running));
    QCOMPARE(m_core->dravnetSeqNum, 102);
    m_core->performLocalStop();
    QVERIFY(waitState(FsmState::Ready));
}

void tst_WoxKibCore::runSteps_data()
{
    addRunStepRows();
}

void tst_WoxKibCore::runSteps()
{
    makeCore();
    QVERIFY(waitReady());
    // The adapter takes the request slots and the status signal as member pointers, so the shared
    // run steps can drive a core whatever these members are called.
    ControllerRunStepCore<WoxKibCore> core(*m_core, &WoxKibCore::onRemoteStartRequest, &WoxKibCore::onRemoteStopRequest,
                                           &WoxKibCore::remoteStatusUpdated);
    checkRunStep(core);
}

void tst_WoxKibCore::remoteRunSendsTheRunDocument()
{
    makeCore();
    QVERIFY(waitReady());
    QSignalSpy documents(m_core.get(), &BaseAppCore::runDocumentToRc);
    m_core->onRemoteStartRequest(RcRunId(QStringLiteral("run-a"), 5), QVariant(1000));
    QVERIFY(waitState(FsmState::Running));
    // The document may be sent slightly after Running is reached, so its arrival is waited for.
    QTRY_COMPARE(documents.count(), 1);
    const RunDocument document = documents.first().at(0).value<RunDocument>();
    QCOMPARE(document.runId, RcRunId(QStringLiteral("run-a"), 5));
    QVERIFY(!document.config.isEmpty());
    QCOMPARE(document.clientIndex.programType.value(), qint32(DaqModule::WoxKibProgram));
}

void tst_WoxKibCore::localStartKeepsTheRemoteStartEventNumber()
{
    makeCore();
    QVERIFY(waitReady());
    QSignalSpy preRun(m_core.get(), &WoxKibCore::preRunReset);
    m_core->onRemoteStartRequest(RcRunId(QStringLiteral("run-a"), 5), QVariant(777));
    QVERIFY(waitState(FsmState::Running));
    QCOMPARE(preRun.count(), 1);
    QCOMPARE(preRun.first().at(0), QVariant(777));
    m_core->performLocalStop();
    QVERIFY(waitState(FsmState::Ready));
    // A run that ends through Stopping drops its start event number, which is why the next part
    // has to set one by hand.
    QVERIFY(!m_core->startEvNum.isValid());

    // The start event number an accepted remote start left (it never reached Stopping or Error)
    // goes with a local start, as does the kept run identity.
    m_core->startEvNum = QVariant(888);
    // Clearing the spy lets the checks below look at the local start alone.
    preRun.clear();
    m_core->performLocalStart();
    QVERIFY(waitState(FsmState::Running));
    QCOMPARE(preRun.count(), 1);
    QCOMPARE(preRun.first().at(0), QVariant(888));
    // The run identity, unlike the start event number, survives the stop: the local run still
    // carries the index from the remote request.
    QCOMPARE(m_core->runId.runIndex, QStringLiteral("run-a"));
    m_core->performLocalStop();
    QVERIFY(waitState(FsmState::Ready));
}

void tst_WoxKibCore::failedWiringLeavesNoBoardBehind()
{
    FailingWoxKibCore core("no route to the board", true);
    MessageCapture log;
    // The failure must not leave addDevice as an exception; it ends up in the log instead.
    core.addDevice(DeviceIndex(0xE6, 0x33));
    QVERIFY(core.devices.isEmpty());
    QVERIFY(log.contains(QStringLiteral("[WOX-KIB] Error on connect to device: no route to the board")));
    // The companion went with the failed call and takes its board with it.
    QTRY_VERIFY(core.lastBoard.isNull());
}

void tst_WoxKibCore::runLimitEndsTheRun_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("eventLimit");
    QTest::newRow("1 s, local run") << false << false;
    QTest::newRow("1 s, remote run") << true << false;
    QTest::newRow("events, local run") << false << true;
}

// A limit set in the run logic ends a running run through the state machine.
void tst_WoxKibCore::runLimitEndsTheRun()
{
    QFETCH(bool, remote);
    QFETCH(bool, eventLimit);
    makeCore();
    QVERIFY(waitReady());
    // The limit is committed before the start, so it is already in force when the run begins. Each
    // row enables only one limit, which leaves no doubt about what ended the run.
    commit([eventLimit](BaseDeviceAppConfig &config) {
        RunLogicConfig &limits = config.commonConfig.runLogicConfig;
        if (eventLimit) {
            limits.countLimitEn = 1;
            limits.countLimit = 5;
        } else {
            limits.timeLimitEn = 1;
            limits.timeLimit = 1;
        }
    });
    // Records the states in order from before the start, so a short-lived one such as Stopping
    // cannot slip past the polling waits.
    QList<FsmState> seen;
    connect(m_core->fsm, &BaseFsm::stateChanged, this, [&seen](FsmState state) { seen << state; });
    RcTestClient peer;
    if (remote) {
        QVERIFY(peer.connectTo(m_core->remoteControlServer->serverPort()));
        // The peer's connect can succeed before the core has noticed the connection. The start is
        // sent only once the core counts the peer as connected.
        QTRY_VERIFY(m_core->remoteConnected);
        peer.sendStart(QStringLiteral("W"), 1);
        QVERIFY(peer.waitForState(QStringLiteral("Running")));
        // Nobody stops it: the peer sees it end.
        QVERIFY(peer.waitForState(QStringLiteral("Stopping"), 10000));
        QVERIFY(peer.waitForState(QStringLiteral("Ready")));
    } else {
        m_core->performLocalStart();
        QVERIFY(waitState(FsmState::Running));
        // No stop is requested here either, so only the limit can bring the core back to Ready.
        QVERIFY(waitState(FsmState::Ready, 10000));
    }
    // States before Running belong to the start and are cut off. What remains must be exactly
    // Running, Stopping, Ready, so a limit ends the run by the normal stop and not through Error.
    QCOMPARE(seen.mid(seen.indexOf(FsmState::Running)),
             (QList<FsmState>{FsmState::Running, FsmState::Stopping, FsmState::Ready}));
    // The run flags must be cleared after a limit just as after a requested stop.
    QVERIFY(!m_core->config.isRun());
}

QTEST_GUILESS_MAIN(tst_WoxKibCore)
#include "tst_WoxKibCore.moc"
