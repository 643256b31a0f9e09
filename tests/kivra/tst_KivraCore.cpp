// The core of qem-kivra in the process, wired as the program wires it, on three simulated boards:
// the answers to the run-control peer, remote control forbidden by the configuration, the stop
// while starting, the run flags, and the baseline calibration through the state machine.

#include "KivraInProcess.h"
#include "MessageCapture.h"
#include "RcTestClient.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// In runWarningToRc, argument 1 is the text. With nothing emitted this gives a null string, so a
// comparison with an expected text fails normally instead of last() being called on an empty list.
QString lastWarning(const QSignalSpy &spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(1).toString();
}

// Argument 0 of each recorded stateChanged is the state entered. The list keeps the order of
// emission and any repeats, so a test can compare the exact path, not just the final state.
QList<FsmState> enteredStates(const QSignalSpy &spy)
{
    QList<FsmState> states;
    for (const QList<QVariant> &change : spy)
        states << change.at(0).value<FsmState>();
    return states;
}

// Argument 0 of the same signal is the run identity the warning was answered under. Without a
// warning a default RcRunId comes back.
RcRunId lastWarningRun(const QSignalSpy &spy)
{
    return spy.isEmpty() ? RcRunId() : spy.last().at(0).value<RcRunId>();
}

} // namespace

// The tests drive the core either directly through its slots or over a socket with RcTestClient.
// They read the outcome from signal spies, captured log messages and the dispatcher's cached
// configuration.
class TestKivraCore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so run
    // identity, calibration keys and configuration edits never carry over from one row to the
    // next.
    void init();
    void cleanup();

    void remoteStartsAreRefusedOrAccepted_data();
    void remoteStartsAreRefusedOrAccepted();
    void remoteStopsOutsideARun_data();
    void remoteStopsOutsideARun();
    void remoteStopOfAnotherRunStillStops_data();
    void remoteStopOfAnotherRunStillStops();
    void stopWhileStartingEndsInErrorAndRecovers();
    void remoteControlForbiddenByTheConfigurationIsRefused_data();
    void remoteControlForbiddenByTheConfigurationIsRefused();
    void peerConnectionChangeDuringARunAborts();
    void equalConfigurationAndIdleErrorChangeNothing();
    void runErrorsReachThePeerOnlyDuringARunAndWhenAllowed();
    void deserializerBuildParametersSetTheChannelCount();
    void baselineCalibrationThroughTheStateMachine();
    void calibrationOfALostBoardEndsInError();
    void serDesCalibrationOnlyInReadyAndThroughEveryBoard();
    void runLimitEndsTheRun_data();
    void runLimitEndsTheRun();

private:
    bool run(const RcRunId &id);
    bool stop();

    // Owns the whole program under test. Spies and connections made on its objects are valid until
    // cleanup() resets it.
    std::unique_ptr<KivraInProcess> m_program;
};

void TestKivraCore::init()
{
    // Three boards: the tests that loop over boards() and the count of result files further down
    // depend on this number.
    m_program = std::make_unique<KivraInProcess>(3);
    QVERIFY(m_program->waitStarted());
}

void TestKivraCore::cleanup()
{
    // Destroyed here and not by the assignment in init(), because that would build the new program
    // while the old one still existed.
    m_program.reset();
}

// Starts through the core's slot, so no peer has to be connected. The program must be in Ready.
// The result is false when Running isn't reached in time, so callers wrap the call in QVERIFY.
bool TestKivraCore::run(const RcRunId &id)
{
    m_program->core->onRemoteStartRequest(id, QVariant());
    return m_program->waitState(FsmState::Running);
}

// Stops locally, so the peer's stop handling isn't involved, and returns once Ready is reached
// again. The core keeps its runId, which the next remote start is checked against.
bool TestKivraCore::stop()
{
    m_program->core->performLocalStop();
    return m_program->waitState(FsmState::Ready);
}

// Each row's request follows a run ("A", 7). Numbers are compared within one index: ("A", 6) is
// refused, ("A", 7) and ("A", 8) are accepted, and ("B", 1) is accepted although 1 is below 7. An
// empty warning marks an accepted start.
void TestKivraCore::remoteStartsAreRefusedOrAccepted_data()
{
    QTest::addColumn<QString>("runIndex");
    QTest::addColumn<qint64>("runNumber");
    QTest::addColumn<bool>("whileRunning");
    QTest::addColumn<QString>("warning");
    QTest::newRow("lower number, same index") << "A" << qint64(6) << false
                                              << "Previous runNumber(7) is greater that remote control runNumber(6)";
    QTest::newRow("equal number, same index") << "A" << qint64(7) << false << QString();
    QTest::newRow("higher number, same index") << "A" << qint64(8) << false << QString();
    QTest::newRow("lower number, other index") << "B" << qint64(1) << false << QString();
    // ("B", 9) would be accepted in Ready, so the refusal can come from the state alone.
    QTest::newRow("while running") << "B" << qint64(9) << true
                                   << "Application isn't in 'Ready' state (curState='Running')";
}

void TestKivraCore::remoteStartsAreRefusedOrAccepted()
{
    QFETCH(QString, runIndex);
    QFETCH(qint64, runNumber);
    QFETCH(bool, whileRunning);
    QFETCH(QString, warning);
    // This run leaves the identity ("A", 7) in the core. Unless the row wants a start while
    // running, it is stopped again so that the next request meets Ready.
    QVERIFY(run(RcRunId(QStringLiteral("A"), 7)));
    if (!whileRunning)
        QVERIFY(stop());

    // The spies are created after the first run, so its own state changes aren't counted.
    QSignalSpy warnings(m_program->core.get(), &BaseAppCore::runWarningToRc);
    QSignalSpy states(m_program->fsm(), &BaseFsm::stateChanged);
    m_program->core->onRemoteStartRequest(RcRunId(runIndex, runNumber), QVariant(42));
    QCOMPARE(m_program->core->startEvNum, QVariant(42)); // kept also when refused
    if (warning.isEmpty()) {
        QVERIFY(m_program->waitState(FsmState::Running));
        QCOMPARE(m_program->core->runId, RcRunId(runIndex, runNumber));
        QVERIFY(warnings.isEmpty());
        return;
    }
    QCOMPARE(lastWarning(warnings), warning);
    // Answered under the kept identity, which stays.
    QCOMPARE(lastWarningRun(warnings), RcRunId(QStringLiteral("A"), 7));
    QCOMPARE(m_program->core->runId, RcRunId(QStringLiteral("A"), 7));
    // A spy without entries proves nothing while a request may still be waiting, so the state
    // machine must first have taken what was sent to it.
    QVERIFY(waitFsmTookRequests(*m_program->fsm()));
    QVERIFY(states.isEmpty());
}

void TestKivraCore::remoteStopsOutsideARun_data()
{
    // The stop event number is said to be unused once per process, at the first request that
    // brings one: the rows run in this order in one process.
    QTest::addColumn<QVariant>("stopEvNum");
    // The expected number of log messages for the two requests of a row. The second row sends 100
    // twice and expects 1; the third expects 0 because the message has already been given in this
    // process.
    QTest::addColumn<int>("warned");
    QTest::newRow("without a stop event number") << QVariant() << 0;
    QTest::newRow("with a stop event number") << QVariant(100) << 1;
    QTest::newRow("with a stop event number again") << QVariant(101) << 0;
}

void TestKivraCore::remoteStopsOutsideARun()
{
    QFETCH(QVariant, stopEvNum);
    QFETCH(int, warned);
    MessageCapture log;
    QSignalSpy warnings(m_program->core.get(), &BaseAppCore::runWarningToRc);
    QSignalSpy states(m_program->fsm(), &BaseFsm::stateChanged);
    // The same request goes out twice: the warning to the peer must come each time, which makes 2,
    // while the log message about the event number must not repeat.
    m_program->core->onRemoteStopRequest(m_program->core->runId, stopEvNum);
    m_program->core->onRemoteStopRequest(m_program->core->runId, stopEvNum);
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(lastWarning(warnings), QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    QVERIFY(waitFsmTookRequests(*m_program->fsm()));
    QVERIFY(states.isEmpty()); // Ready is idle: no Error
    QCOMPARE(log.count(QStringLiteral("Stopping with 'stop_event_number' should be fixed")), warned);
}

void TestKivraCore::remoteStopOfAnotherRunStillStops_data()
{
    // The kept run is ("A", 7).
    QTest::addColumn<QString>("runIndex");
    QTest::addColumn<qint64>("runNumber");
    QTest::addColumn<QString>("logged");
    // The index is checked before the number, and one message is logged at most: ("Z", 8) differs
    // in both but names the index alone, exactly as ("Z", 7) does.
    QTest::newRow("another index")
        << "Z" << qint64(7) << "Got stop request with wrong run index: runIndex (A); remote control runIndex (Z)";
    QTest::newRow("another index and another number")
        << "Z" << qint64(8) << "Got stop request with wrong run index: runIndex (A); remote control runIndex (Z)";
    QTest::newRow("the kept index, another number")
        << "A" << qint64(9) << "Got stop of unknown run: runNumber (7); remote control runNumber (9)";
    QTest::newRow("the same identity") << "A" << qint64(7) << QString();
}

void TestKivraCore::remoteStopOfAnotherRunStillStops()
{
    QFETCH(QString, runIndex);
    QFETCH(qint64, runNumber);
    QFETCH(QString, logged);
    QVERIFY(run(RcRunId(QStringLiteral("A"), 7)));
    // Capturing starts after the run is up, so the messages of the start stay out of the log.
    MessageCapture log;
    m_program->core->onRemoteStopRequest(RcRunId(runIndex, runNumber), QVariant());
    QVERIFY(m_program->waitState(FsmState::Ready));
    // Keeps just the two kinds of message about a mismatched identity. Comparing the whole list
    // then also proves that a row logs one of them and not both, and that the matching identity
    // logs neither.
    const QStringList named = log.messages().filter(QRegularExpression(QStringLiteral("^Got stop (request with wrong run index|of unknown run)")));
    QCOMPARE(named, logged.isEmpty() ? QStringList() : QStringList{logged});
    // The stop takes effect, but the identity it carried isn't adopted: ("A", 7) stays, so later
    // starts are still checked against it.
    QCOMPARE(m_program->core->runId, RcRunId(QStringLiteral("A"), 7));
}

void TestKivraCore::stopWhileStartingEndsInErrorAndRecovers()
{
    RcTestClient peer;
    QVERIFY(peer.connectTo(m_program->server()->serverPort()));
    // The connection must be known to the core before the start, since a change of the peer
    // connection during a run breaks it off with Error.
    QTRY_VERIFY(m_program->core->remoteConnected);
    // The peer's stop arrives while the state machine is in Starting.
    RemoteControlServer *server = m_program->server();
    // The server's signal is emitted from the state change itself, which ties the stop to
    // Starting. Sent over the socket it could arrive after that state has passed.
    QObject::connect(m_program->fsm(), &BaseFsm::stateChanged, server, [server](FsmState state) {
        if (state == FsmState::Starting)
            emit server->stopRequest(RcRunId(QStringLiteral("S"), 1), QVariant());
    });
    // Records the states entered, so that Error can still be checked after the program has gone on
    // to Ready.
    QList<FsmState> seen;
    QObject::connect(m_program->fsm(), &BaseFsm::stateChanged, m_program->fsm(),
                     [&seen](FsmState state) { seen << state; });
    peer.sendStart(QStringLiteral("S"), 1);
    const QJsonObject warning = peer.waitForEvent(QStringLiteral("warning"));
    QCOMPARE(warning.value(QStringLiteral("text")).toString(),
             QStringLiteral("Application isn't in 'Running' state (curState='Starting')"));
    QVERIFY(m_program->waitState(FsmState::Error));
    QVERIFY(!m_program->core->appConfig.isRun()); // the run flags went with the error
    // The test sends nothing between Error and Ready: the program has to recover by itself within
    // this time.
    QVERIFY(m_program->waitState(FsmState::Ready, 5000));
    QVERIFY(seen.contains(FsmState::Error));
    // The dispatcher holds its own copy of the configuration, so the run flags must have been
    // cleared there as well as in the core.
    QVERIFY(!m_program->dispatcher()->getAppConfigCache().isRun());
}

void TestKivraCore::remoteControlForbiddenByTheConfigurationIsRefused_data()
{
    QTest::addColumn<bool>("stop");     // the peer's request: a stop during a run, else a start in Ready
    QTest::addColumn<QString>("state"); // the state it leaves the program in once allowed again
    QTest::newRow("start in Ready") << false << "Running";
    QTest::newRow("stop while running") << true << "Ready";
}

void TestKivraCore::remoteControlForbiddenByTheConfigurationIsRefused()
{
    QFETCH(bool, stop);
    QFETCH(QString, state);
    // The state the refused request must leave untouched.
    const FsmState kept = stop ? FsmState::Running : FsmState::Ready;
    RcTestClient peer;
    QVERIFY(peer.connectTo(m_program->server()->serverPort()));
    QTRY_VERIFY(m_program->core->remoteConnected); // before the run: a new peer during one aborts it
    if (stop)
        QVERIFY(run(RcRunId(QStringLiteral("R"), 1)));
    // The ban is committed after the run has started, so the stop row shows that it also takes
    // effect during a run.
    m_program->commit([](BaseDeviceAppConfig &config) { config.allowRemoteControl = false; });
    QTRY_VERIFY(!m_program->server()->isRemoteControlAllowed());
    // Spies on the signal that would carry this row's request to the core. Both signals must have
    // the same parameters for the conditional expression to compile.
    QSignalSpy passedOn(m_program->server(), stop ? &RemoteControlServer::stopRequest : &RemoteControlServer::startRequest);
    QSignalSpy states(m_program->fsm(), &BaseFsm::stateChanged);
    // Sends the identical request in both halves of the test, so the configuration flag is the one
    // thing that differs between refusal and acceptance.
    const auto send = [&] {
        if (stop)
            peer.sendStop(QStringLiteral("R"), 1);
        else
            peer.sendStart(QStringLiteral("R"), 1);
    };
    send();
    const QJsonObject refused = peer.waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("reply")).toString() == QLatin1String("error"); });
    QCOMPARE(refused.value(QStringLiteral("text")).toString(),
             QStringLiteral("Remote control is not allowed by the configuration"));
    // The server answers and passes the request on in one go: refused, it reached no core.
    QCOMPARE(passedOn.size(), 0);
    // No state change may follow the refusal, which can be judged once the state machine has
    // caught up.
    QVERIFY(waitFsmTookRequests(*m_program->fsm()));
    QVERIFY(states.isEmpty());
    QCOMPARE(m_program->fsm()->getState(), kept);

    m_program->commit([](BaseDeviceAppConfig &config) { config.allowRemoteControl = true; });
    QTRY_VERIFY(m_program->server()->isRemoteControlAllowed());
    send();
    QVERIFY(peer.waitForState(state));
    // The spy has been counting since before the refused request, so 1 means that the second
    // request alone was passed on.
    QCOMPARE(passedOn.size(), 1);
}

void TestKivraCore::peerConnectionChangeDuringARunAborts()
{
    // The run is started without a peer, so the connection made below is itself the change that
    // aborts it.
    QVERIFY(run(RcRunId(QStringLiteral("P"), 1)));
    MessageCapture log;
    {
        // The peer stays in scope until Error is reached, so the abort is caused by its connecting
        // and not by its leaving.
        RcTestClient peer;
        QVERIFY(peer.connectTo(m_program->server()->serverPort()));
        QVERIFY(m_program->waitState(FsmState::Error));
    }
    QVERIFY(log.contains(QStringLiteral("RemoteControlServer change connection state: break any work (fsm -> Error)")));
    QVERIFY(!m_program->core->appConfig.isRun());
}

void TestKivraCore::equalConfigurationAndIdleErrorChangeNothing()
{
    QSignalSpy edits(m_program->core.get(), &KivraCore::configChanged);
    const ConfigKey key = m_program->core->configKey;
    // The key is new but the configuration is the one already held. Equality of the contents
    // decides, so the key isn't taken over either.
    m_program->core->setConfig(key + 10, m_program->core->appConfig);
    QCOMPARE(m_program->core->configKey, key); // ignored entirely, key included
    // No run is active, so there are no run flags to clear and the error must not lead to a
    // configuration edit.
    m_program->core->onFsmStateChange(FsmState::Error, FsmState::Ready);
    QVERIFY(edits.isEmpty());
}

void TestKivraCore::runErrorsReachThePeerOnlyDuringARunAndWhenAllowed()
{
    QSignalSpy errors(m_program->core.get(), &BaseAppCore::runErrorToRc);
    // In Ready the error isn't forwarded. The spy must still be empty here, because the later
    // count of 1 relies on it.
    m_program->core->runError(QStringLiteral("idle"));
    QVERIFY(errors.isEmpty());
    QVERIFY(run(RcRunId(QStringLiteral("E"), 1)));
    m_program->core->runError(QStringLiteral("board lost"));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.last().at(1).toString(), QStringLiteral("board lost"));
    QCOMPARE(errors.last().at(0).value<RcRunId>(), RcRunId(QStringLiteral("E"), 1));
    m_program->commit([](BaseDeviceAppConfig &config) { config.allowRemoteControl = false; });
    // The commit reaches the core with a delay. Without this wait the next error could still be
    // sent under the old permission.
    QTRY_VERIFY(!m_program->core->appConfig.allowRemoteControl);
    m_program->core->runError(QStringLiteral("not sent"));
    QCOMPARE(errors.size(), 1);
}

void TestKivraCore::deserializerBuildParametersSetTheChannelCount()
{
    const DeviceIndex first = m_program->boards().first();
    QCOMPARE(m_program->core->appConfig.deviceConfigs.value(first).ovikCoreConfig.nCh, 64u);
    QSignalSpy edits(m_program->core.get(), &KivraCore::configChanged);
    // The first set matches the 64 channels already configured, so there is nothing to edit. The
    // second would mean 32 channels, but for an index that must not produce an edit.
    m_program->core->setDeserializersControlBuildParams(first, DeserializersControlBuildParams{8, 8, 2, 32});
    m_program->core->setDeserializersControlBuildParams(DeviceIndex(0x89, 0x77), DeserializersControlBuildParams{4, 8, 2, 32});
    QVERIFY(edits.isEmpty());
    // Against the set of 8, 8, 2, 32 just the first value is halved, and the channel count halves
    // with it, from 64 to 32. This is a real change and gives exactly one edit.
    m_program->core->setDeserializersControlBuildParams(first, DeserializersControlBuildParams{4, 8, 2, 32});
    QCOMPARE(edits.size(), 1);
    QTRY_COMPARE(m_program->dispatcher()->getAppConfigCache().deviceConfigs.value(first).ovikCoreConfig.nCh, 32u);
}

void TestKivraCore::baselineCalibrationThroughTheStateMachine()
{
    QMap<DeviceIndex, CalResult> results;
    for (const DeviceIndex &index : m_program->boards())
        QObject::connect(m_program->board(index), &TarvelDevice::calResultChanged, m_program->fsm(),
                         [&results](const CalResult &result) { results.insert(result.index, result); });
    QSignalSpy states(m_program->fsm(), &BaseFsm::stateChanged);
    m_program->core->performCalibrate();
    // The program is already in Ready when the calibration is requested, so waiting for the
    // current state could return at once. The wait looks for a Ready entered after the request.
    QVERIFY(QTest::qWaitFor([&] { return enteredStates(states).contains(FsmState::Ready); }, 15000));
    QCOMPARE(enteredStates(states), (QList<FsmState>{FsmState::Calibrating, FsmState::Ready}));
    QCOMPARE(m_program->core->calKey, 0);

    // QMap returns its keys in ascending order, so this also requires boards() to be sorted. It
    // fails if a board gave no result.
    QCOMPARE(results.keys(), m_program->boards());
    QMap<DeviceIndex, ConfigKey> expectedKeys;
    for (const DeviceIndex &index : m_program->boards()) {
        expectedKeys.insert(index, 0);
        const CalResult &result = results[index];
        QCOMPARE(result.nCh, 64u);
        QCOMPARE(result.baseline.size(), 64);
        QCOMPARE(result.temps.keys(), (QStringList{QStringLiteral("board"), QStringLiteral("fpga")}));
        // The simulated baselines within the noise of a 1000-sample mean.
        for (int ch : {0, 17, 63})
            QVERIFY(qAbs(result.baseline.value(ch).mean - SimulatedKivraBoard::defaultBaseline(ch)) < 0.5);
    }
    // Each board must have reported key 0, the key of this first calibration.
    QCOMPARE(m_program->fsm()->reportedCalKeys(), expectedKeys);

    // The next calibration runs under the next key.
    m_program->core->performCalibrate();
    // Calibrating is awaited first, because the Ready left over from the previous calibration
    // would satisfy the next wait immediately.
    QVERIFY(m_program->waitState(FsmState::Calibrating));
    QVERIFY(m_program->waitState(FsmState::Ready));
    QCOMPARE(m_program->fsm()->mainCalKey(), 1);
}

void TestKivraCore::calibrationOfALostBoardEndsInError()
{
    const DeviceIndex lost = m_program->boards().last();
    QVERIFY(m_program->sim(lost));
    // The board goes while the calibration runs: its baseline read fails.
    m_program->sim(lost)->failAddress(SimulatedKivraBoard::wordBase(SimulatedKivraBoard::WaveBlcAddr) + 0x03);
    MessageCapture log;
    m_program->core->performCalibrate();
    QVERIFY(m_program->waitState(FsmState::Error));
    QVERIFY(log.contains(QStringLiteral("Calibration failed")));
    // The board that failed is reported with -1, which can't be confused with 0, the key a
    // successful first calibration reports.
    QCOMPARE(m_program->fsm()->reportedCalKeys().value(lost), -1);
}

void TestKivraCore::serDesCalibrationOnlyInReadyAndThroughEveryBoard()
{
    QTemporaryDir results;
    QSignalSpy states(m_program->fsm(), &BaseFsm::stateChanged);
    m_program->core->requestAdcSerDesCalibration(true, results.path());
    // Waits for the first change before waiting for Ready, which is also the state the program
    // starts from.
    QTRY_VERIFY(!states.isEmpty());
    QCOMPARE(states.first().at(0).value<FsmState>(), FsmState::AdcSerDesCalibrating);
    QVERIFY(m_program->waitState(FsmState::Ready));
    QCOMPARE(states.last().at(0).value<FsmState>(), FsmState::Ready);
    // This calibration takes its key from the same counter as the baseline calibration: the first
    // one gets 0, and every board reports it back below.
    QCOMPARE(m_program->core->calKey, 0);
    QVERIFY(m_program->core->serDesHardMode);
    QMap<DeviceIndex, ConfigKey> expectedKeys;
    for (const DeviceIndex &index : m_program->boards())
        expectedKeys.insert(index, 0);
    QCOMPARE(m_program->fsm()->reportedCalKeys(), expectedKeys);
    // One result file per board, named from numbers only.
    QCOMPARE(QDir(results.path()).entryList(QDir::Files).size(), 3);

    QVERIFY(run(RcRunId(QStringLiteral("D"), 1)));
    MessageCapture log;
    m_program->core->requestAdcSerDesCalibration(false, QString());
    // The refusal is logged within the call itself, so no wait is needed before this check.
    QVERIFY(log.contains(QStringLiteral("AdcSerDesCalibration can be performed just in Ready state")));
    QVERIFY(waitFsmTookRequests(*m_program->fsm()));
    QCOMPARE(m_program->fsm()->getState(), FsmState::Running);
}

void TestKivraCore::runLimitEndsTheRun_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("local run") << false;
    QTest::newRow("remote run") << true;
}

// A time limit of 1 s set in the run logic ends a running run through the state machine.
void TestKivraCore::runLimitEndsTheRun()
{
    QFETCH(bool, remote);
    m_program->commit([](BaseDeviceAppConfig &config) {
        config.commonConfig.runLogicConfig.timeLimitEn = 1;
        config.commonConfig.runLogicConfig.timeLimit = 1;
        config.unify_config();
    });
    // Records the states so that the end of the run can be checked as a sequence, including
    // Stopping, which may be brief.
    QList<FsmState> seen;
    QObject::connect(m_program->fsm(), &BaseFsm::stateChanged, m_program->fsm(),
                     [&seen](FsmState state) { seen << state; });
    RcTestClient peer;
    if (remote) {
        QVERIFY(peer.connectTo(m_program->server()->serverPort()));
        QTRY_VERIFY(m_program->core->remoteConnected);
        peer.sendStart(QStringLiteral("L"), 1);
        QVERIFY(peer.waitForState(QStringLiteral("Running")));
        // Nobody stops it: the peer sees it end.
        QVERIFY(peer.waitForState(QStringLiteral("Stopping"), 10000));
        QVERIFY(peer.waitForState(QStringLiteral("Ready")));
    } else {
        m_program->core->performLocalStart();
        QVERIFY(m_program->waitState(FsmState::Running));
        QVERIFY(m_program->waitState(FsmState::Ready, 10000));
    }
    // Cuts off what came before the run, such as Starting, and compares the rest exactly: the
    // limit must lead through Stopping to Ready, without Error and without a second start.
    QCOMPARE(seen.mid(seen.indexOf(FsmState::Running)), (QList<FsmState>{FsmState::Running, FsmState::Stopping, FsmState::Ready}));
    QVERIFY(!m_program->dispatcher()->getAppConfigCache().isRun());
}

// Creates a QCoreApplication without a GUI, since the waits, sockets and queued signals of these
// tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestKivraCore)
#include "tst_KivraCore.moc"
