// The core in the process with two simulated boards: board set, runs (local, remote, timed),
// calibration keys, the reaction to the run-control peer and the program's announcement.

#include "OvikCore.h"
#include "OvikDevice.h"
#include "OvikDeviceGlobal.h"
#include "OvikSignalRouter.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>
#include "config/OvikConfigDispatcher.h"

#include "CoreWaits.h"
#include "MessageCapture.h"

#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The modules the simulated boards of the next core get.
SimulatedOvikBoard::Modules g_boardModules = SimulatedOvikBoard::AllModules;

// A hand-made status of a connected board that carries nothing but a blocked-event count, for
// feeding setDeviceStatus() directly.
ModularDeviceStatus runStatus(const DeviceIndex &index, quint64 blocked)
{
    ModularDeviceStatus status;
    status.index = index;
    status.connected = true;
    RunStatistic statistic;
    statistic.counters[RunStatistic::BlockedEvents] = blocked;
    status.runStatistic = statistic;
    return status;
}

// Boards without run statistics: the test hands the core the statuses itself.
SimulatedOvikBoard::Modules withoutRunStatistics()
{
    // With their own statistics on, the simulated boards could report between the statuses a test
    // hands in and change the counts it expects. The set takes effect only if it is stored in
    // g_boardModules before makeCore().
    SimulatedOvikBoard::Modules modules(SimulatedOvikBoard::AllModules);
    modules.setFlag(SimulatedOvikBoard::RunStat, false);
    return modules;
}

// The run entry of the latest announcement. Without an announcement, or without that entry, the
// text is empty and so equals neither "true" nor "false".
QString runEntry(const QSignalSpy &spy)
{
    if (spy.isEmpty())
        return QString();
    return spy.last().at(0).value<ProgramDescription>().entries.value(QStringLiteral("run"));
}

} // namespace

// Each test gets a core of its own. init() resets the process-wide options, the test adjusts them
// if it has to, makeCore() builds the core from them, and waitStarted() has to succeed before a
// run or a calibration is asked for. cleanup() then destroys the core and empties the registry and
// the dispatcher, which outlive it.
class TestOvikCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsWithTheEnabledBoardsAndTheQueuedTypes();
    void sameConfigurationChangesNothing();
    void settingsChangeKeepsTheBoards();
    void disablingABoardRemovesExactlyIt();
    void mixedRunFlagsWarnAndCountAsRunning();
    void localRunDrivesTheBoardsAndTheAnnouncement();
    void remoteRunSendsTheDocumentAndTheWarnings();
    void remoteStopWithForeignRunIndexStillStops();
    void remoteStopInReadyOnlyWarns();
    void remoteStopWhileStartingAborts();
    void runsStartedHereAreReportedLocal();
    void peerConnectionChangeDuringARun_data();
    void peerConnectionChangeDuringARun();
    void peerConnectionChangeWithoutRunDoesNothing();
    void calibrationKeysCountUp();
    void serDesCalibrationOnlyInReady();
    void timedRunEndsByItsTimeLimit();
    void timedRunCountsOnlyAfterTheRun();
    void timedRunStartsEachCollectionEmpty();
    void timedRunReportsPartialWhenABoardNeverReports();
    void timedRunWithoutBoardsReportsAtOnce();
    void timedRunsReportTheirOwnBlockedEvents();
    void timedStartOutsideReadyIsIgnored();

private:
    void makeCore();
    bool waitStarted(int boards = 2);
    bool waitState(FsmState state, int timeoutMs = 15000);
    bool startRun();
    bool stopRun();
    OvikDevice *board(const DeviceIndex &index) const;
    void commit(const std::function<void(BaseDeviceAppConfig &)> &edit);

    // Holds the databases of all cores of this process and is deleted with the test object.
    QTemporaryDir m_dir;
    // Counts on through all tests, so each core opens a database file that no earlier core has
    // written.
    int m_coreCount = 0;
    std::unique_ptr<OvikCore> m_core;
    // The boards registered when the core was made. The list is not updated when a test disables
    // one.
    QList<DeviceIndex> m_boards;
};

void TestOvikCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    registerSimulatedOvikBoards();
    for (DeviceId kind : {DeviceId(0xD0), DeviceId(0xD3), DeviceId(0xD6), DeviceId(0xE2)})
        SimulatedBoardFactory::registerKind(kind, [](const DeviceIndex &index) {
            // The modules are read when a board is built, not when its kind is registered, which
            // is why a test can choose them just before makeCore().
            return new SimulatedOvikBoard(index, g_boardModules);
        });
}

void TestOvikCore::init()
{
    // A test may have narrowed the modules, and that must not reach the next one.
    g_boardModules = SimulatedOvikBoard::AllModules;
    FrameworkOptions &options = FrameworkOptions::instance();
    // The options are one object for the process; assigning a fresh one undoes whatever the
    // previous test set, such as a cleared simulate.
    options = FrameworkOptions();
    options.noGui = true;
    options.simulate = QStringLiteral("2");
    options.rcPort = 0;
}

void TestOvikCore::cleanup()
{
    // The core goes first, so that emptying the registry and the dispatcher below no longer drives
    // it.
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
    // The dispatcher lives for the process: the next core must not start from this one's boards.
    OvikConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
    OvikConfigDispatcher::instance()->setCalConfig(CalConfig());
    // Lets events queued by the teardown arrive now and not in the middle of the next test.
    QCoreApplication::processEvents();
}

void TestOvikCore::makeCore()
{
    // The path has to be in the options before the constructor runs. The first core gets
    // db1.sqlite, the second db2.sqlite.
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("db%1.sqlite").arg(++m_coreCount));
    m_core = std::make_unique<OvikCore>(false, 0);
    // The simulated boards are already registered when the constructor returns, so their indexes
    // can be read without waiting.
    m_boards = SimulatedBoardRegistry::instance().indexes();
}

bool TestOvikCore::waitStarted(int boards)
{
    // Ready counts once the store has delivered and the discovered boards have joined and connected.
    return waitCoreStarted(*m_core, boards);
}

// Gives false when the state is not reached in time, so callers wrap the call in QVERIFY. A
// machine already in the wanted state can satisfy it at once, so after a request that starts from
// that state, wait for the change first.
bool TestOvikCore::waitState(FsmState state, int timeoutMs)
{
    return waitForCoreState(*m_core, state, timeoutMs);
}

// Starts a run as the operator's window does and needs a core in Ready.
bool TestOvikCore::startRun()
{
    m_core->performLocalStart();
    return waitState(FsmState::Running);
}

bool TestOvikCore::stopRun()
{
    m_core->performLocalStop();
    return waitState(FsmState::Ready);
}

// Goes from the index through the companion to the board object. The result is null for a board
// that is not enabled or whose device is of another type. Fetch it again after a configuration
// change, since disabling and enabling a board makes a new object.
OvikDevice *TestOvikCore::board(const DeviceIndex &index) const
{
    const QSharedPointer<OvikDeviceGlobal> companion = m_core->devices.value(index);
    return companion ? qobject_cast<OvikDevice *>(companion->getDevice()) : nullptr;
}

// Edits a copy of the cached configuration and commits it through the dispatcher, so the core
// learns of it as it does in the program. Tests that call setConfig() of the core directly go past
// the dispatcher and leave its cache as it was.
void TestOvikCore::commit(const std::function<void(BaseDeviceAppConfig &)> &edit)
{
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    BaseDeviceAppConfig config = dispatcher->getAppConfigCache();
    edit(config);
    dispatcher->setConfig(config);
}

void TestOvikCore::startsWithTheEnabledBoardsAndTheQueuedTypes()
{
    makeCore();
    QCOMPARE(m_boards.size(), 2);
    QVERIFY(waitStarted());
    // Compares the order as well as the set: the map's keys are sorted, so the registry has to
    // list its boards the same way.
    QCOMPARE(m_core->devices.keys(), m_boards);
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        QVERIFY(board(index));
        QTRY_VERIFY(board(index)->isConnected());
    }
    // Everything that travels to and from the text port's thread is known by name.
    for (const char *name : {"CalResult", "CalConfig", "DeviceIndex", "LldpInfoCache", "RunDocument", "TdcCoreStatus",
                             "BaseDeviceAppConfig", "ConfigKey", "FsmState", "TelnetBlockedEvents", "OvikTelnetParam"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    QCOMPARE(m_core->getFsm(), static_cast<BaseFsm *>(m_core->fsm));
    QCOMPARE(OvikSignalRouter::instance()->core.data(), m_core.get());
    QVERIFY(!OvikSignalRouter::instance()->mainWindow);
    QCOMPARE(m_core->programDescription.programType.value(), qint32(DaqModule::Ovik2Program));
}

void TestOvikCore::sameConfigurationChangesNothing()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy announcements(m_core.get(), &BaseAppCore::updateProgramDescription);
    const auto companions = m_core->devices;
    // Only the key, 42, is new. The core must judge by the contents, or each repeated commit would
    // announce the program again.
    m_core->setConfig(42, m_core->config);
    QCOMPARE(announcements.count(), 0);
    QCOMPARE(m_core->devices, companions);
}

void TestOvikCore::settingsChangeKeepsTheBoards()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy announcements(m_core.get(), &BaseAppCore::updateProgramDescription);
    const auto companions = m_core->devices;
    commit([](BaseDeviceAppConfig &config) {
        config.commonConfig.ovikCoreConfig.latency = 77;
        config.unify_config();
        config.allowRemoteControl = false;
    });
    QCOMPARE(m_core->config.commonConfig.ovikCoreConfig.latency, 77u);
    QCOMPARE(m_core->devices, companions); // the same companions, none made anew
    // The latency and the remote permission change in one commit, which must give one announcement
    // and not one per setting.
    QCOMPARE(announcements.count(), 1);
    QCOMPARE(runEntry(announcements), QStringLiteral("false"));
    QVERIFY(!m_core->isRemoteControlAllowed());
    commit([](BaseDeviceAppConfig &config) { config.allowRemoteControl = true; });
    QVERIFY(m_core->isRemoteControlAllowed());
}

void TestOvikCore::disablingABoardRemovesExactlyIt()
{
    makeCore();
    QVERIFY(waitStarted());
    const DeviceIndex gone = m_boards.first();
    const DeviceIndex kept = m_boards.last();
    // A QPointer becomes null when its object is destroyed, so the end of the companion and its
    // board can be checked without touching freed memory.
    QPointer<OvikDeviceGlobal> goneCompanion = m_core->devices.value(gone).data();
    QPointer<OvikDeviceGlobal> keptCompanion = m_core->devices.value(kept).data();
    QPointer<OvikDevice> goneBoard = board(gone);
    commit([&](BaseDeviceAppConfig &config) { config.findDevice(gone).enabled = false; });
    // The commit has updated the device map by the time it returns, so this check and the two on
    // the companions need no waiting.
    QCOMPARE(m_core->devices.keys(), QList<DeviceIndex>{kept});
    QVERIFY(!goneCompanion);
    QVERIFY(keptCompanion);
    QTRY_VERIFY(!goneBoard); // the companion ends its board later
    // Enabled again: a new board object.
    commit([&](BaseDeviceAppConfig &config) { config.findDevice(gone).enabled = true; });
    QCOMPARE(m_core->devices.size(), 2);
    QVERIFY(board(gone));
}

void TestOvikCore::mixedRunFlagsWarnAndCountAsRunning()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy announcements(m_core.get(), &BaseAppCore::updateProgramDescription);
    // The capture has to exist before setConfig(), which logs the warning during the call.
    MessageCapture log;
    BaseDeviceAppConfig config = m_core->config;
    // One of the two boards is flagged as running and the other is not. The warning must appear,
    // and the one flag must be enough for the whole program to count as running.
    setConfigRunFlags(config.findDevice(m_boards.first()), true);
    m_core->setConfig(99, config);
    QVERIFY(log.contains(QStringLiteral("Config has mix (running/stopped) devices")));
    QCOMPARE(runEntry(announcements), QStringLiteral("true"));
    QVERIFY(m_core->isRun());
}

void TestOvikCore::localRunDrivesTheBoardsAndTheAnnouncement()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy announcements(m_core.get(), &BaseAppCore::updateProgramDescription);
    QSignalSpy preRunReset(m_core.get(), &OvikCore::preRunReset);
    QSignalSpy preRunCheck(m_core.get(), &OvikCore::preRunCheck);
    // Attached after the start-up, so that the list of states compared at the end holds the run's
    // changes alone.
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    MessageCapture log;

    QVERIFY(startRun());
    QCOMPARE(preRunReset.count(), 1);
    QVERIFY(!preRunReset.first().at(0).value<QVariant>().isValid()); // a local start has no event number
    QCOMPARE(preRunCheck.count(), 1);
    QCOMPARE(runEntry(announcements), QStringLiteral("true"));
    QVERIFY(OvikConfigDispatcher::instance()->getAppConfigCache().isRun());
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        // The announcement and the cached configuration are right once Running is reached, while
        // the board objects and the simulated hardware follow later, hence the repeated checks.
        QTRY_VERIFY(board(index)->config.run);
        // The board's soft run follows its run flag.
        QTRY_VERIFY(SimulatedBoardRegistry::instance().board(index)->softRun());
    }

    QVERIFY(stopRun());
    QCOMPARE(runEntry(announcements), QStringLiteral("false"));
    // The stop has to clear the run flags in the dispatcher too, or the next commit of the cached
    // configuration would carry them back to the boards.
    QVERIFY(!OvikConfigDispatcher::instance()->getAppConfigCache().isRun());
    for (const DeviceIndex &index : qAsConst(m_boards))
        QTRY_VERIFY(!SimulatedBoardRegistry::instance().board(index)->softRun());
    QVERIFY(log.contains(QStringLiteral("Stopping completed successfully")));
    QVERIFY(log.contains(QStringLiteral("Start completed successfully: ")));

    QList<FsmState> entered;
    for (const QList<QVariant> &change : qAsConst(states))
        entered << change.at(0).value<FsmState>();
    // The exact sequence, so a detour through another state or a repeated change fails.
    QCOMPARE(entered, (QList<FsmState>{FsmState::Starting, FsmState::Running, FsmState::Stopping, FsmState::Ready}));
}

void TestOvikCore::remoteRunSendsTheDocumentAndTheWarnings()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy warnings(m_core.get(), &BaseAppCore::runWarningToRc);
    QSignalSpy documents(m_core.get(), &BaseAppCore::runDocumentToRc);
    QSignalSpy preRunReset(m_core.get(), &OvikCore::preRunReset);

    const RcRunId run(QStringLiteral("2024-A"), 17);
    // The start event number travels inside a QVariant, so that a start without one can be told
    // from a start at 0.
    m_core->remoteStartRequest(run, QVariant(qulonglong(500)));
    QVERIFY(waitState(FsmState::Running));
    QCOMPARE(m_core->runId, run);
    QCOMPARE(preRunReset.count(), 1);
    QCOMPARE(preRunReset.first().at(0).value<QVariant>().toULongLong(), 500ull);
    // The document may come after Running has been reached, so it is waited for.
    QTRY_COMPARE(documents.count(), 1);
    const RunDocument document = documents.first().at(0).value<RunDocument>();
    QCOMPARE(document.runId, run);
    QCOMPARE(document.clientIndex.programType.value(), qint32(DaqModule::Ovik2Program));
    QVERIFY(document.config.contains(QStringLiteral("deviceConfigs")));

    // A second start while running: refused with the expected and the current state.
    const RcRunId second(QStringLiteral("2024-A"), 18);
    m_core->remoteStartRequest(second);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(0).value<RcRunId>(), second);
    QCOMPARE(warnings.first().at(1).toString(), QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));
    // A refused start must not overwrite the index of the run that goes on: it stays at number 17,
    // not 18.
    QCOMPARE(m_core->runId, run);
    QVERIFY(waitFsmTookRequests(*m_core->fsm)); // nothing was asked of it on the way
    QCOMPARE(m_core->fsm->getState(), FsmState::Running);

    m_core->remoteStopRequest(run);
    QVERIFY(waitState(FsmState::Ready));
    // The stop drops the start event number, so that 500 does not carry over into the next run.
    QVERIFY(!m_core->startEvNum.isValid());
}

void TestOvikCore::remoteStopWithForeignRunIndexStillStops()
{
    makeCore();
    QVERIFY(waitStarted());
    m_core->remoteStartRequest(RcRunId(QStringLiteral("B"), 1));
    QVERIFY(waitState(FsmState::Running));
    MessageCapture log;
    // The run was started as B and the peer asks to stop A. The mismatch is logged but does not
    // block the stop, so a peer with a stale index can still end a run.
    m_core->remoteStopRequest(RcRunId(QStringLiteral("A"), 1));
    QVERIFY(log.contains(QStringLiteral("Got stop request with wrong run index: runIndex (B); remote control runIndex (A)")));
    QVERIFY(waitState(FsmState::Ready));
}

void TestOvikCore::remoteStopInReadyOnlyWarns()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy warnings(m_core.get(), &BaseAppCore::runWarningToRc);
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    // The warning reports the state and not the run index, so an empty index with number 0 will
    // do.
    m_core->remoteStopRequest(RcRunId(QString(), 0));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(), QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    // That nothing happened proves something only once the machine has had the chance to take a
    // request; without this wait the two checks below could pass too early.
    QVERIFY(waitFsmTookRequests(*m_core->fsm));
    QCOMPARE(states.count(), 0);
    QVERIFY(m_core->fsm->queuedRequests().isEmpty());
}

void TestOvikCore::remoteStopWhileStartingAborts()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy warnings(m_core.get(), &BaseAppCore::runWarningToRc);
    bool stopped = false;
    // The stop arrives in Starting, before the machine decides on Running.
    connect(m_core->fsm, &BaseFsm::stateChanged, this, [&](FsmState state) {
        // The flag limits this to one stop, and the check after the start uses it to prove that
        // the handler ran.
        if (state == FsmState::Starting && !stopped) {
            stopped = true;
            m_core->remoteStopRequest(RcRunId(QStringLiteral("R"), 3));
        }
    });
    m_core->remoteStartRequest(RcRunId(QStringLiteral("R"), 3));
    // A start that is cut short ends in Error, not in Ready.
    QVERIFY(waitState(FsmState::Error));
    QVERIFY(stopped);
    // The request is both answered with a warning, because the state is not Running, and carried
    // out.
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(), QStringLiteral("Application isn't in 'Running' state (curState='Starting')"));
    // Entering Error clears the run flags the start had set.
    QTRY_VERIFY(!OvikConfigDispatcher::instance()->getAppConfigCache().isRun());
    QVERIFY(!m_core->startEvNum.isValid());
}

void TestOvikCore::runsStartedHereAreReportedLocal()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy documents(m_core.get(), &BaseAppCore::runDocumentToRc);
    // Reads the newest document at each call, so it has to follow a check that the expected number
    // of documents has arrived.
    const auto lastDocumentRun = [&] { return documents.last().at(0).value<RunDocument>().runId; };

    const RcRunId remote(QStringLiteral("2024-A"), 17);
    m_core->remoteStartRequest(remote);
    QVERIFY(waitState(FsmState::Running));
    QTRY_COMPARE(documents.count(), 1);
    QCOMPARE(lastDocumentRun(), remote);
    m_core->remoteStopRequest(remote);
    QVERIFY(waitState(FsmState::Ready));

    // A local run keeps the peer's last index and number, marked as not the peer's.
    QVERIFY(startRun());
    QTRY_COMPARE(documents.count(), 2);
    // The index and number are still those of the peer's run 17; the third argument, true, marks
    // the run as local. Without the mark the peer would take this run for its own.
    QCOMPARE(lastDocumentRun(), RcRunId(QStringLiteral("2024-A"), 17, true));
    QVERIFY(stopRun());

    // So does a timed run.
    m_core->startTelnetRun();
    QVERIFY(waitState(FsmState::Running));
    QTRY_COMPARE(documents.count(), 3);
    QCOMPARE(lastDocumentRun(), RcRunId(QStringLiteral("2024-A"), 17, true));
    QVERIFY(stopRun());

    // The peer's next start is its own again.
    const RcRunId next(QStringLiteral("2024-B"), 1);
    m_core->remoteStartRequest(next);
    QVERIFY(waitState(FsmState::Running));
    QTRY_COMPARE(documents.count(), 4);
    QCOMPARE(lastDocumentRun(), next);
    QVERIFY(!lastDocumentRun().local);

    // A local start refused while the peer's run goes on leaves that run the peer's.
    m_core->performLocalStart();
    // performLocalStart() must not mark the run as local before it knows that the start is
    // accepted, or losing the peer would no longer stop the peer's run.
    QVERIFY(!m_core->runId.local);
}

// Each row gives who starts the run, whether a peer was connected before it, and whether the
// change of the connection ends it.
void TestOvikCore::peerConnectionChangeDuringARun_data()
{
    QTest::addColumn<QString>("startedBy");
    QTest::addColumn<bool>("connectedBefore");
    QTest::addColumn<bool>("stops");
    QTest::newRow("local run, a peer connects") << "window" << false << false;
    QTest::newRow("local run, the peer leaves") << "window" << true << false;
    QTest::newRow("timed run, the peer leaves") << "text port" << true << false;
    // The one row that stops: the run belongs to the peer and the peer is gone, so nobody remains
    // to end it.
    QTest::newRow("the peer's run, the peer is lost") << "peer" << true << true;
}

void TestOvikCore::peerConnectionChangeDuringARun()
{
    QFETCH(QString, startedBy);
    QFETCH(bool, connectedBefore);
    QFETCH(bool, stops);
    makeCore();
    QVERIFY(waitStarted());
    RemoteControlServerStatus status;
    status.connected = connectedBefore;
    // Sets the peer's state before the run starts, so that the second status, with the flag
    // inverted, is a real change during the run.
    m_core->remoteStatusUpdated(status);
    if (startedBy == QLatin1String("window"))
        m_core->performLocalStart();
    else if (startedBy == QLatin1String("text port"))
        m_core->startTelnetRun();
    else
        m_core->remoteStartRequest(RcRunId(QStringLiteral("R"), 1));
    QVERIFY(waitState(FsmState::Running));

    MessageCapture log;
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    status.connected = !connectedBefore;
    m_core->remoteStatusUpdated(status);
    QCOMPARE(m_core->remoteConnected, !connectedBefore);
    if (stops) {
        // Logged exactly once, so a stop that is requested twice fails here.
        QCOMPARE(log.messages(QtCriticalMsg).count(QStringLiteral("Stopping current run")), 1);
        QVERIFY(waitState(FsmState::Ready));
        // The checks below hold only for a run that goes on.
        return;
    }
    // The operator's run goes on; the log says why.
    QVERIFY(!log.contains(QStringLiteral("Stopping current run")));
    // The word is taken from the earlier state: a peer that was connected is now "lost", one that
    // was not has "connected".
    QCOMPARE(log.messages(QtWarningMsg).count(QStringLiteral("Run-control peer %1 during a local run; the run goes on")
                                                  .arg(connectedBefore ? "lost" : "connected")),
             1);
    QVERIFY(waitFsmTookRequests(*m_core->fsm));
    QCOMPARE(states.count(), 0);
    QCOMPARE(m_core->fsm->getState(), FsmState::Running);
}

void TestOvikCore::peerConnectionChangeWithoutRunDoesNothing()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    MessageCapture log;
    RemoteControlServerStatus status;
    status.connected = true;
    // Both directions are tried, connecting and then leaving, because without a run neither may
    // ask the machine for anything.
    m_core->remoteStatusUpdated(status);
    status.connected = false;
    m_core->remoteStatusUpdated(status);
    QVERIFY(!log.contains(QStringLiteral("Stopping current run")));
    QVERIFY(waitFsmTookRequests(*m_core->fsm));
    QCOMPARE(states.count(), 0);
}

void TestOvikCore::calibrationKeysCountUp()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy calibrations(m_core.get(), &OvikCore::startOvikCalibration);
    MessageCapture log;
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    m_core->startCalibration_();
    // The machine is still in Ready right after the request, so waiting for Ready at once could
    // succeed before the calibration has begun.
    QVERIFY(states.wait(5000));
    QCOMPARE(states.first().at(0).value<FsmState>(), FsmState::Calibrating);
    QVERIFY(waitState(FsmState::Ready, 60000));
    m_core->startCalibration_();
    // The spy on the states already holds the first calibration's changes, so here the second
    // start signal shows that the new calibration is under way.
    QTRY_VERIFY_WITH_TIMEOUT(calibrations.count() == 2, 5000);
    QVERIFY(waitState(FsmState::Ready, 60000));
    QCOMPARE(calibrations.count(), 2);
    // A new core counts its calibrations from 0, so the two starts carry the keys 0 and 1, and the
    // machine keeps the last one, 1.
    QCOMPARE(calibrations.at(0).at(0).value<ConfigKey>(), 0);
    QCOMPARE(calibrations.at(1).at(0).value<ConfigKey>(), 1);
    QCOMPARE(m_core->fsm->mainCalKey(), 1);
    QCOMPARE(log.count(QStringLiteral("Calibrating completed successfully")), 2);
    // Each board handed its result back through the dispatcher.
    for (const DeviceIndex &index : qAsConst(m_boards))
        QVERIFY(OvikConfigDispatcher::instance()->getCalConfig().results.contains(index));
}

void TestOvikCore::serDesCalibrationOnlyInReady()
{
    makeCore();
    QVERIFY(waitStarted());
    QVERIFY(startRun());
    QSignalSpy requests(m_core.get(), &OvikCore::startAdcSrdDesCalibration);
    MessageCapture log;
    m_core->requestAdcSerDesCalibration(true, QStringLiteral("/tmp/x"));
    QVERIFY(log.contains(QStringLiteral("AdcSerDesCalibration can be performed just in Ready state")));
    // A refused request must leave the mode as it was, although it asked for the hard one.
    QVERIFY(!m_core->serDesHardMode);
    QVERIFY(stopRun());

    // A new spy after the run, so that its first entry belongs to the calibration and not to the
    // start or the stop.
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    m_core->requestAdcSerDesCalibration(true, m_dir.path());
    QVERIFY(states.wait(5000));
    QCOMPARE(states.first().at(0).value<FsmState>(), FsmState::AdcSerDesCalibrating);
    QCOMPARE(requests.count(), 1);
    // The refused request emitted nothing and used up no key: one signal in all, with key 0.
    QCOMPARE(requests.first().at(0).value<ConfigKey>(), 0);
    QCOMPARE(requests.first().at(1).toBool(), true);
    QCOMPARE(requests.first().at(2).toString(), m_dir.path());
    // Every simulated board has its ADC block: the calibration succeeds and the machine is Ready.
    QVERIFY(waitState(FsmState::Ready, 60000));
    // Ending in Ready is not enough, since the machine could have passed through Error on the way.
    for (const QList<QVariant> &change : qAsConst(states))
        QVERIFY(change.at(0).value<FsmState>() != FsmState::Error);
}

void TestOvikCore::timedRunEndsByItsTimeLimit()
{
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    commit([](BaseDeviceAppConfig &config) {
        config.commonConfig.runLogicConfig.timeLimit = 1;
        // The limit is off by default, so setting its value alone would leave the run without an
        // end.
        config.commonConfig.runLogicConfig.timeLimitEn = 1;
        config.unify_config();
    });
    // Both boards start from zero, so the counts compared below come from this run. The cast holds
    // because initTestCase() registers factories that build this type.
    for (const DeviceIndex &index : qAsConst(m_boards))
        static_cast<SimulatedOvikBoard *>(SimulatedBoardRegistry::instance().board(index))->setBlockedEvents(0);
    m_core->startTelnetRun();
    QVERIFY(waitState(FsmState::Running));
    QVERIFY(m_core->telnetRunActive);
    QVERIFY(waitState(FsmState::Ready, 10000)); // the run logic ends it
    // wait() notices only a signal that is sent after it is called. The boards' final counts are
    // collected once the run has ended, so the report follows the change to Ready.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.count(), 1);
    const TelnetBlockedEvents report = finished.first().at(0).value<TelnetBlockedEvents>();
    // Each board must appear in the report, even one whose count is 0.
    QCOMPARE(report.keys(), m_boards);
    for (const DeviceIndex &index : qAsConst(m_boards))
        QCOMPARE(report.value(index),
                 static_cast<SimulatedOvikBoard *>(SimulatedBoardRegistry::instance().board(index))->blockedEvents());
    // With the report sent, nothing is pending and the collection is empty, ready for the next
    // timed run.
    QVERIFY(!m_core->telnetRunPending);
    QVERIFY(m_core->blockedEvents.isEmpty());
}

void TestOvikCore::timedRunCountsOnlyAfterTheRun()
{
    g_boardModules = withoutRunStatistics();
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    const DeviceIndex a = m_boards.first();
    const DeviceIndex b = m_boards.last();

    m_core->startTelnetRun();
    // Two flags with different ends: telnetRunActive covers the run itself, telnetRunPending lasts
    // until the report has been sent. Both are set as soon as the start is accepted, before
    // Running is reached.
    QVERIFY(m_core->telnetRunActive && m_core->telnetRunPending);
    QVERIFY(waitState(FsmState::Running));
    // The count 5 comes during the run, so it is not final: it is kept as the board's latest
    // status but must stay out of the collection.
    m_core->setDeviceStatus(runStatus(a, 5));
    QVERIFY(m_core->blockedEvents.isEmpty());
    QCOMPARE(m_core->deviceStatuses.value(a).runStatistic->getCounter(RunStatistic::BlockedEvents), 5ull);

    QVERIFY(stopRun());
    QVERIFY(!m_core->telnetRunActive);
    QVERIFY(m_core->telnetRunPending);
    m_core->setDeviceStatus(runStatus(a, 7));
    m_core->setDeviceStatus(runStatus(a, 8)); // a later status replaces the count
    // Board b has not reported yet, so the report is held back. Its 9 completes the set, and the
    // report is a = 8, b = 9: neither the 5 from the run nor the 7 that was replaced.
    QCOMPARE(finished.count(), 0);
    m_core->setDeviceStatus(runStatus(b, 9));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<TelnetBlockedEvents>(), (TelnetBlockedEvents{{a, 8}, {b, 9}}));
    QVERIFY(!m_core->telnetRunPending);
    // A status that comes after the report must not start or send another one.
    m_core->setDeviceStatus(runStatus(b, 10));
    QCOMPARE(finished.count(), 1);
}

void TestOvikCore::timedRunStartsEachCollectionEmpty()
{
    g_boardModules = withoutRunStatistics();
    makeCore();
    QVERIFY(waitStarted());
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    const DeviceIndex a = m_boards.first();
    const DeviceIndex b = m_boards.last();

    m_core->startTelnetRun();
    QVERIFY(waitState(FsmState::Running));
    QVERIFY(stopRun());
    // The report of the first run is now half complete, with a = 7 and b missing.
    m_core->setDeviceStatus(runStatus(a, 7)); // b has not reported when the next timed run starts

    m_core->startTelnetRun();
    // The first run's collection is reported as far as it got, not carried into the second.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<TelnetBlockedEvents>(), (TelnetBlockedEvents{{a, 7}}));
    QVERIFY(m_core->blockedEvents.isEmpty());
    QVERIFY(waitState(FsmState::Running));
    QVERIFY(stopRun());
    // If the old count of a were still there, this one from b would complete the set and send a =
    // 7, b = 4. The report has to wait for the new count of a and then reads a = 1, b = 4.
    m_core->setDeviceStatus(runStatus(b, 4));
    QCOMPARE(finished.count(), 1); // a's count of the first run does not complete the second
    m_core->setDeviceStatus(runStatus(a, 1));
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.last().at(0).value<TelnetBlockedEvents>(), (TelnetBlockedEvents{{a, 1}, {b, 4}}));
}

void TestOvikCore::timedRunReportsPartialWhenABoardNeverReports()
{
    g_boardModules = withoutRunStatistics();
    makeCore();
    // Shortens the wait for missing boards to 300 ms; it has to be set before the run whose report
    // it limits.
    m_core->setTimedRunReportTimeout(300);
    QVERIFY(waitStarted());
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    const DeviceIndex a = m_boards.first();
    const DeviceIndex b = m_boards.last();
    m_core->startTelnetRun();
    QVERIFY(waitState(FsmState::Running));
    MessageCapture log;
    QVERIFY(stopRun());
    // Only a reports. When the time is up, the core sends what it has and names the silent board
    // in the log, so the caller at the text port is not left waiting for good.
    m_core->setDeviceStatus(runStatus(a, 3));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<TelnetBlockedEvents>(), (TelnetBlockedEvents{{a, 3}}));
    QVERIFY(log.contains(QStringLiteral("Timed run: no blocked-event count from %1").arg(b.toString())));
    QVERIFY(!m_core->telnetRunPending);
}

void TestOvikCore::timedRunWithoutBoardsReportsAtOnce()
{
    // Takes back the two boards that init() asked for; it works only before makeCore().
    FrameworkOptions::instance().simulate.clear();
    makeCore();
    QVERIFY(waitStarted(0));
    QVERIFY(m_core->devices.isEmpty());
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    m_core->startTelnetRun();
    QVERIFY(waitState(FsmState::Running));
    QVERIFY(stopRun());
    // Checked without waiting: with no board to hear from, the collection is complete the moment
    // the run ends, and the time limit for missing boards must not delay the report.
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.first().at(0).value<TelnetBlockedEvents>().isEmpty());
}

void TestOvikCore::timedStartOutsideReadyIsIgnored()
{
    makeCore();
    QVERIFY(waitStarted());
    QVERIFY(startRun());
    m_core->startTelnetRun();
    // The run under way was started locally. Were it marked as timed here, its stop would begin a
    // collection and send a report nobody asked for.
    QVERIFY(!m_core->telnetRunActive);
    QVERIFY(!m_core->telnetRunPending);
    QVERIFY(stopRun());
}

// Two timed runs on the same boards: the second reports what it blocked, not the sum of both.
void TestOvikCore::timedRunsReportTheirOwnBlockedEvents()
{
    makeCore();
    QVERIFY(waitStarted());
    commit([](BaseDeviceAppConfig &config) {
        config.commonConfig.runLogicConfig.timeLimit = 1;
        config.commonConfig.runLogicConfig.timeLimitEn = 1;
        config.unify_config();
    });
    QSignalSpy finished(m_core.get(), &OvikCore::timedRunFinished);
    m_core->startTelnetRun();
    // No wait for Running is needed: the time limit ends the run, and the report is the last thing
    // to come of it.
    QVERIFY(finished.wait(15000));
    // takeFirst() empties the spy, so the first entry read later is the report of the second run.
    const TelnetBlockedEvents first = finished.takeFirst().at(0).value<TelnetBlockedEvents>();
    // A timed start outside Ready is ignored, so the second run has to wait for this.
    QVERIFY(waitState(FsmState::Ready));

    // The second run's blocks, counted as the boards count them: one per stream block in soft run.
    QMap<DeviceIndex, quint64> blocks;
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        auto *sim = static_cast<SimulatedOvikBoard *>(SimulatedBoardRegistry::instance().board(index));
        // Connected between the runs, so blocks from the first are not counted. The map entry
        // starts at 0 on first use, and blocks outside soft run are skipped, as the boards skip
        // them.
        connect(sim, &SimulatedBoard::dataBlock, this, [&blocks, sim, index] {
            if (sim->softRun())
                ++blocks[index];
        });
    }
    m_core->startTelnetRun();
    QVERIFY(finished.wait(15000));
    const TelnetBlockedEvents second = finished.first().at(0).value<TelnetBlockedEvents>();
    QCOMPARE(second.keys(), m_boards);
    for (const DeviceIndex &index : qAsConst(m_boards)) {
        // Without blocks in the first run, a sum of both runs would equal the second count and the
        // comparison below would prove nothing.
        QVERIFY(first.value(index) > 0);
        QCOMPARE(second.value(index), blocks.value(index));
    }
}

QTEST_GUILESS_MAIN(TestOvikCore)
#include "tst_OvikCore.moc"
