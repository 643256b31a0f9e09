#pragma once
// The run steps the controller cores (qem-yit-kib, qem-wox-kib, qem-wox-gix) take alike through the
// framework, as one table of cases over the states: a remote start outside Ready, a remote stop in
// and out of Running (with the kept or another run index), the lost run-control peer, Error entered
// after NotReady or a run state, and a configuration equal to the held one. Each core's test gives
// its core through a RunStepCore and runs the table on it:
//
//     void runSteps_data() { addRunStepRows(); }
//     void runSteps() { ControllerRunStepCore<MyCore> core(...); checkRunStep(core); }
//
// Each step is taken on entering its state (in a slot of the state machine's stateChanged, after the
// core's own reaction), so a state the core leaves at once (Preparing, Starting) or on its own
// (Error, after the machine's hold) is met every time. What the machine enters afterwards is
// recorded; a request that it refuses is seen by its refusal line, and "nothing more happened" is
// checked once the machine has taken every request made before (waitFsmTookRequests).

#include "CoreWaits.h"
#include "MessageCapture.h"
#include "RunFlags.h"

#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/BaseFsm.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(QList<FsmState>)

// A controller core as the run-step table sees it.
class RunStepCore
{
public:
    virtual ~RunStepCore() = default;
    virtual ReadoutAppCore &core() = 0;
    virtual BaseFsm &fsm() = 0;
    virtual BaseDeviceAppConfig &config() = 0;
    // The core's own slots for the peer's requests and the connection status.
    virtual void remoteStart(const RcRunId &id, const QVariant &startEvNum) = 0;
    virtual void remoteStop(const RcRunId &id, const QVariant &stopEvNum) = 0;
    virtual void peerStatus(const RemoteControlServerStatus &status) = 0;
    virtual bool peerConnected() const = 0; // as the core keeps the last status
    virtual void setConfig(ConfigKey key, const BaseDeviceAppConfig &config) = 0;
    // The board objects the core holds (its companions).
    virtual QList<const QObject *> boardObjects() const = 0;
};

// RunStepCore over a controller core: the framework's parts of the core are the same for the three,
// only the names of the slots for the peer's requests and status differ.
template <typename Core>
class ControllerRunStepCore : public RunStepCore
{
public:
    using RunRequest = std::function<void(Core &, const RcRunId &, const QVariant &)>;
    using StatusSlot = std::function<void(Core &, const RemoteControlServerStatus &)>;

    ControllerRunStepCore(Core &core, RunRequest start, RunRequest stop, StatusSlot status)
        : m_core(core), m_start(std::move(start)), m_stop(std::move(stop)), m_status(std::move(status))
    {
    }
    ReadoutAppCore &core() override { return m_core; }
    BaseFsm &fsm() override { return *m_core.fsm; }
    BaseDeviceAppConfig &config() override { return m_core.config; }
    void remoteStart(const RcRunId &id, const QVariant &evNum) override { m_start(m_core, id, evNum); }
    void remoteStop(const RcRunId &id, const QVariant &evNum) override { m_stop(m_core, id, evNum); }
    void peerStatus(const RemoteControlServerStatus &status) override { m_status(m_core, status); }
    bool peerConnected() const override { return m_core.remoteStatus.connected; }
    void setConfig(ConfigKey key, const BaseDeviceAppConfig &config) override { m_core.setConfig(key, config); }
    QList<const QObject *> boardObjects() const override
    {
        QList<const QObject *> boards;
        for (const auto &companion : m_core.devices)
            boards << companion.data();
        return boards;
    }

private:
    Core &m_core;
    RunRequest m_start;
    RunRequest m_stop;
    StatusSlot m_status;
};

enum class RunStep { RemoteStart, RemoteStop, RemoteStopOtherRun, PeerLost, ErrorEntered, EqualConfiguration };
Q_DECLARE_METATYPE(RunStep)

inline void addRunStepRows()
{
    using S = FsmState;
    using States = QList<FsmState>;
    QTest::addColumn<RunStep>("step");
    QTest::addColumn<FsmState>("state");     // where the step is taken (for ErrorEntered: the old state)
    QTest::addColumn<QString>("warning");    // the run warning to the peer; empty: none
    QTest::addColumn<QStringList>("logged"); // each logged exactly once
    QTest::addColumn<FsmState>("refused");   // a request the machine refuses (NotReady: none)
    QTest::addColumn<States>("entered");     // what the machine enters after the step

    const QString notReady = QStringLiteral("Application isn't in 'Ready' state (curState='%1')");
    const QString notRunning = QStringLiteral("Application isn't in 'Running' state (curState='%1')");
    const QString lost = QStringLiteral("Remote control disconnected.");
    const QString stopping = QStringLiteral("Stopping current run");
    const QString stopped = QStringLiteral("Stopping completed successfully");
    const QString otherIndex =
        QStringLiteral("Got stop request with wrong run index: runIndex (run-7); remote control runIndex (other)");

    QTest::newRow("remote start in Ready") << RunStep::RemoteStart << S::Ready << QString() << QStringList()
                                           << S::NotReady << States{S::Preparing, S::Starting, S::Running};
    for (FsmState state : {S::Preparing, S::Starting, S::Running, S::Error})
        QTest::newRow(qPrintable(QStringLiteral("remote start in %1").arg(fsmStateToString(state))))
            << RunStep::RemoteStart << state << notReady.arg(fsmStateToString(state)) << QStringList{notReady.arg(fsmStateToString(state))}
            << S::NotReady
            << (state == S::Preparing ? States{S::Starting, S::Running}
                                      : state == S::Starting ? States{S::Running} : States{});

    // A stop outside Running is still requested of the machine, which decides.
    QTest::newRow("remote stop in Ready") << RunStep::RemoteStop << S::Ready << notRunning.arg("Ready")
                                          << QStringList{notRunning.arg("Ready")} << S::Stopping << States{};
    QTest::newRow("remote stop in Preparing") << RunStep::RemoteStop << S::Preparing << notRunning.arg("Preparing")
                                              << QStringList{notRunning.arg("Preparing"), stopped} << S::NotReady
                                              << States{S::Starting, S::Stopping, S::Ready};
    QTest::newRow("remote stop in Starting") << RunStep::RemoteStop << S::Starting << notRunning.arg("Starting")
                                             << QStringList{notRunning.arg("Starting"), stopped} << S::NotReady
                                             << States{S::Running, S::Stopping, S::Ready};
    QTest::newRow("remote stop in Running") << RunStep::RemoteStop << S::Running << QString() << QStringList{stopped}
                                            << S::NotReady << States{S::Stopping, S::Ready};
    QTest::newRow("remote stop in Error") << RunStep::RemoteStop << S::Error << notRunning.arg("Error")
                                          << QStringList{notRunning.arg("Error"), stopped} << S::NotReady
                                          << States{S::Stopping, S::Ready};
    QTest::newRow("remote stop of another run in Running")
        << RunStep::RemoteStopOtherRun << S::Running << QString() << QStringList{otherIndex, stopped} << S::NotReady
        << States{S::Stopping, S::Ready};
    QTest::newRow("remote stop of another run in Ready")
        << RunStep::RemoteStopOtherRun << S::Ready << notRunning.arg("Ready")
        << QStringList{otherIndex, notRunning.arg("Ready")} << S::Stopping << States{};

    // Lost while running: the run stops; lost in any state but Ready and Running: Error.
    QTest::newRow("peer lost in Ready") << RunStep::PeerLost << S::Ready << QString() << QStringList{lost}
                                        << S::NotReady << States{};
    QTest::newRow("peer lost in Preparing") << RunStep::PeerLost << S::Preparing << QString()
                                            << QStringList{lost, stopping} << S::NotReady
                                            << States{S::Starting, S::Error};
    QTest::newRow("peer lost in Starting") << RunStep::PeerLost << S::Starting << QString()
                                           << QStringList{lost, stopping} << S::NotReady << States{S::Running, S::Error};
    QTest::newRow("peer lost in Running") << RunStep::PeerLost << S::Running << QString()
                                          << QStringList{lost, stopping, stopped} << S::NotReady
                                          << States{S::Stopping, S::Ready};
    QTest::newRow("peer lost in Error") << RunStep::PeerLost << S::Error << QString() << QStringList{lost, stopping}
                                        << S::Error << States{};

    // Entered from NotReady, Error leaves the configuration and the start event number alone.
    for (FsmState old : {S::NotReady, S::Ready, S::Starting, S::Running})
        QTest::newRow(qPrintable(QStringLiteral("Error after %1").arg(fsmStateToString(old))))
            << RunStep::ErrorEntered << old << QString() << QStringList() << S::NotReady << States{};

    QTest::newRow("equal configuration") << RunStep::EqualConfiguration << S::Ready << QString() << QStringList()
                                         << S::NotReady << States{};
}

namespace runsteps {

inline RemoteControlServerStatus peer(bool connected)
{
    RemoteControlServerStatus status;
    status.connected = connected;
    if (connected)
        status.hostAddress = QHostAddress(QHostAddress::LocalHost);
    return status;
}

// Back in Ready without a peer, the run flags clear: where the next row starts.
inline bool backToReady(RunStepCore &c)
{
    if (c.fsm().getState() == FsmState::Running)
        c.fsm().setRequestState(FsmState::Stopping);
    if (!waitForFsmState(c.fsm(), FsmState::Ready, 15000))
        return false;
    c.peerStatus(peer(false));
    return true;
}

} // namespace runsteps

inline void checkRunStep(RunStepCore &c)
{
    QFETCH(RunStep, step);
    QFETCH(FsmState, state);
    QFETCH(QString, warning);
    QFETCH(QStringList, logged);
    QFETCH(FsmState, refused);
    QFETCH(QList<FsmState>, entered);

    ReadoutAppCore &core = c.core();
    BaseFsm &fsm = c.fsm();
    QVERIFY(runsteps::backToReady(c));
    const RcRunId kept(QStringLiteral("run-7"), 7);
    const RcRunId late(QStringLiteral("late"), 3);
    const RcRunId other(QStringLiteral("other"), 7);
    RcRunId request;
    core.runId = kept;
    core.startEvNum = QVariant();

    QSignalSpy warnings(&core, &BaseAppCore::runWarningToRc);
    QSignalSpy sent(&core, &ReadoutAppCore::configChanged);
    QList<FsmState> seen;
    bool taken = false;
    MessageCapture log;
    const QList<const QObject *> boards = c.boardObjects();
    BaseDeviceAppConfig before;

    const auto takeStep = [&] {
        taken = true;
        warnings.clear();
        sent.clear();
        log.clear();
        switch (step) {
        case RunStep::RemoteStart:
            request = state == FsmState::Ready ? kept : late;
            c.remoteStart(request, QVariant(state == FsmState::Ready ? 4242 : 9));
            break;
        case RunStep::RemoteStop:
            request = kept;
            c.remoteStop(request, QVariant());
            break;
        case RunStep::RemoteStopOtherRun:
            request = other;
            c.remoteStop(request, QVariant());
            break;
        case RunStep::PeerLost:
            c.peerStatus(runsteps::peer(true));
            c.peerStatus(runsteps::peer(false));
            c.peerStatus(runsteps::peer(false)); // a second loss in a row says nothing
            break;
        case RunStep::ErrorEntered:
            c.config().setRunFlags();
            before = c.config();
            core.startEvNum = QVariant(5);
            core.onFsmStateChange(FsmState::Error, state);
            break;
        case RunStep::EqualConfiguration:
            core.allowRemoteControl(false);
            before = c.config();
            c.setConfig(42, before);
            break;
        }
    };

    // Disconnected however the row ends: the slot refers to this row's locals.
    struct Recording
    {
        QMetaObject::Connection connection;
        ~Recording() { QObject::disconnect(connection); }
    } record;
    record.connection = QObject::connect(&fsm, &BaseFsm::stateChanged, &fsm, [&](FsmState now) {
        if (taken)
            seen << now;
        else if (now == state && step != RunStep::ErrorEntered)
            takeStep();
    });
    switch (step == RunStep::ErrorEntered || step == RunStep::EqualConfiguration ? FsmState::Ready : state) {
    case FsmState::Ready:
        takeStep();
        break;
    case FsmState::Error:
        fsm.setRequestState(FsmState::Error);
        break;
    default: // a run state: reached by an accepted remote start
        c.remoteStart(kept, QVariant(4242));
        break;
    }
    QVERIFY2(QTest::qWaitFor([&] { return taken && seen.size() >= entered.size(); }, 15000),
             qPrintable(QStringLiteral("entered %1 states").arg(seen.size())));
    QVERIFY(waitFsmTookRequests(fsm));
    QObject::disconnect(record.connection);

    // What the machine entered; after Error it may go on to Ready on its own.
    QCOMPARE(seen.mid(0, entered.size()), entered);
    const FsmState last = entered.isEmpty() ? state : entered.last();
    if (seen.size() > entered.size())
        QVERIFY2(last == FsmState::Error && seen.mid(entered.size()) == QList<FsmState>{FsmState::Ready},
                 qPrintable(QStringLiteral("%1 states more").arg(seen.size() - entered.size())));
    if (refused != FsmState::NotReady)
        QCOMPARE(log.count(fsmRefusalText(fsm, refused, state)), 1);

    if (warning.isEmpty()) {
        QCOMPARE(warnings.size(), 0);
    } else {
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(warnings[0][0].value<RcRunId>(), request); // answered under the request's identity
        QCOMPARE(warnings[0][1].toString(), warning);
    }
    for (const QString &line : qAsConst(logged))
        QVERIFY2(log.count(line) == 1, qPrintable(QStringLiteral("\"%1\" logged %2 times").arg(line).arg(log.count(line))));
    if (!logged.contains(QStringLiteral("Stopping current run")))
        QCOMPARE(log.count(QStringLiteral("Stopping current run")), 0);
    if (!logged.contains(QStringLiteral("Remote control disconnected.")))
        QCOMPARE(log.count(QStringLiteral("Remote control disconnected.")), 0);
    if (logged.filter(QStringLiteral("wrong run index")).isEmpty())
        QVERIFY(log.messages().filter(QStringLiteral("wrong run index")).isEmpty());
    // Ready after Error (the machine's own return) completes nothing.
    if (last == FsmState::Error)
        QVERIFY(waitForFsmState(fsm, FsmState::Ready, 15000));
    // (Running's "Start completed successfully" is the run's, not a step's end.)
    const auto completed = [](QStringList lines) {
        lines = lines.filter(QStringLiteral(" completed successfully"));
        lines.removeAll(QStringLiteral("Start completed successfully"));
        return lines;
    };
    QCOMPARE(completed(log.messages()), completed(logged));

    switch (step) {
    case RunStep::RemoteStart:
        // Accepted, the request's identity and start event number are kept; refused, the run's stay.
        QCOMPARE(core.runId, kept);
        if (state == FsmState::Error)
            QVERIFY(!core.startEvNum.isValid());
        else
            QCOMPARE(core.startEvNum, QVariant(4242));
        break;
    case RunStep::RemoteStop:
    case RunStep::RemoteStopOtherRun:
        QCOMPARE(core.runId, kept); // a stop never changes the run identity
        if (entered.contains(FsmState::Stopping)) {
            QVERIFY(!core.startEvNum.isValid());
            QVERIFY(runFlagsAre(c.config().commonConfig, false));
        }
        break;
    case RunStep::PeerLost:
        QVERIFY(!c.peerConnected());
        if (entered.contains(FsmState::Stopping) || entered.contains(FsmState::Error))
            QVERIFY(runFlagsAre(c.config().commonConfig, false)); // the run went with the peer
        break;
    case RunStep::ErrorEntered:
        if (state == FsmState::NotReady) {
            QCOMPARE(sent.size(), 0);
            QVERIFY(c.config() == before);
            QCOMPARE(core.startEvNum, QVariant(5));
        } else {
            QCOMPARE(sent.size(), 1);
            const BaseDeviceAppConfig cleared = sent[0][0].value<BaseDeviceAppConfig>();
            QVERIFY(runFlagsAre(cleared.commonConfig, false));
            for (const ModularDeviceConfig &board : cleared.deviceConfigs)
                QVERIFY(runFlagsAre(board, false));
            QVERIFY(!core.startEvNum.isValid());
        }
        c.config().clearRunFlags();
        core.startEvNum = QVariant();
        break;
    case RunStep::EqualConfiguration:
        QVERIFY(c.boardObjects() == boards);
        QCOMPARE(sent.size(), 0);
        QVERIFY(!core.isRemoteControlAllowed()); // allowRemoteControl was not called again
        core.allowRemoteControl(true);
        break;
    }
    QVERIFY(runsteps::backToReady(c));
}
