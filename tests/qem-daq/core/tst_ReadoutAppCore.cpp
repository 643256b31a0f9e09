/*
 * Tests how the readout core takes run requests, remote control and new configurations, from
 * single calls up to a whole run over TCP. Most tests wire a core, a router, a dispatcher and a
 * state machine together through Fixture, whose first empty delivery lets the machine reach Ready.
 * Others use a machine that grants everything, or a core that records its calls, to look at one
 * decision alone. State changes are queued and happen in the event loop, so tests wait for a state
 * before they rely on it. The options are reset before each test, while a test that writes the
 * program kind into Globals puts it back itself.
 */
#include "FreePort.h"
#include "MessageCapture.h"
#include "RcTestClient.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {

// A core with its own start and stop reactions under the names the programs use.
class CoreWithOwnSlots : public ReadoutAppCore
{
    Q_OBJECT
public:
    // Counts instead of flags, so that a signal linked twice shows up as 2.
    int starts = 0;
    int stops = 0;
public slots:
    // Both slots take the arguments of the server's signals and ask nothing of the state machine.
    void remoteStartRequest(RcRunId, QVariant) { ++starts; }
    void onRemoteStopRequest(RcRunId, QVariant) { ++stops; }
};

// A router that links the start request to the core itself.
class RouterWithOwnStart : public ReadoutAppSignalRouter
{
public:
    // The base class wires first and this link is added afterwards. One emission must still reach
    // the core once, which programLinkIsNotDoubled checks.
    void connect_RemoteControlServer() const override
    {
        ReadoutAppSignalRouter::connect_RemoteControlServer();
        // The cast is unchecked: this router may only be given a CoreWithOwnSlots.
        auto *core = static_cast<CoreWithOwnSlots *>(readoutAppCore());
        // With the core as context object, the link ends when the core is destroyed and the lambda
        // cannot run on a dead pointer.
        QObject::connect(remoteControlServer, &RemoteControlServer::startRequest, core,
                         [core](const RcRunId &id, const QVariant &ev) { core->remoteStartRequest(id, ev); });
    }
};

// A state machine that grants every request and never times out, to put a core in any state.
class AnyStateFsm : public BaseFsm
{
public:
    using BaseFsm::BaseFsm;
    int stateTimeoutMs(const FsmState &) const override { return 0; }

protected:
    // The decision ignores both states, so a test can go straight to Calibrating, for example,
    // without passing through the states before it.
    Decision decideRequest(FsmState, FsmState) const override { return Decision::Grant; }
};

// A core that follows its boards through the framework's takeConfig and records what it was told.
class BoardSetCore : public ReadoutAppCore
{
    Q_OBJECT
public:
    using ReadoutAppCore::guardDeviceConnect;
    using ReadoutAppCore::takeConfig;
    // The document held between calls: takeConfig compares the next one with it, so successive
    // take() calls build on each other.
    BaseDeviceAppConfig config;
    // This list only grows. It also answers takeConfig's question whether a board is present, so a
    // board added once still counts as present after its removal.
    QList<DeviceIndex> added;
    QList<DeviceIndex> removed;
    void addDevice(const DeviceIndex &index) override { added << index; }
    void removeDevice(const DeviceIndex &index) override { removed << index; }
    // Returns what takeConfig returns: true when the document brought a change, false when it
    // equals the one held. With no drop function, boards that leave go to removeDevice.
    bool take(const BaseDeviceAppConfig &next, TakeConfigSteps steps,
              const std::function<void(const DeviceIndex &)> &drop = {})
    {
        return takeConfig(config, next, steps, [this](const DeviceIndex &index) { return added.contains(index); },
                          drop);
    }
};

// Builds a document from pairs of board and enabled flag. The run flag is set on enabled boards
// only: {{a, true}, {b, false}} with run true gives a running and b not running.
BaseDeviceAppConfig withBoards(const QList<QPair<DeviceIndex, bool>> &boards, bool run = false)
{
    BaseDeviceAppConfig config;
    for (const auto &board : boards) {
        ModularDeviceConfig entry;
        entry.index = board.first;
        entry.enabled = board.second;
        entry.run = run && board.second;
        config.deviceConfigs.insert(board.first, entry);
    }
    return config;
}

// The core and the router are borrowed, so they must outlive the fixture; the tests declare them
// before it. The dispatcher is its own member.
struct Fixture
{
    explicit Fixture(ReadoutAppCore *c, ReadoutAppSignalRouter *r) : core(c), router(r)
    {
        fsm = new DravnetDeviceMgrFsm(core);
        router->configDispatcher = &dispatcher;
        router->setReadoutAppCore(core);
        router->setDeviceMgrFsm(fsm);
        // The router needs the dispatcher, the core and the machine before it connects them, and
        // the delivery comes last so that its signals find their receivers.
        router->connectAll();
        // The store's first delivery: no board enabled, so the machine reaches Ready.
        dispatcher.commitDelivered(BaseDeviceAppConfig());
    }
    ReadoutAppCore *core;
    ReadoutAppSignalRouter *router;
    ReadoutAppConfigDispatcher dispatcher;
    DravnetDeviceMgrFsm *fsm = nullptr;
};

// Runs the event loop for up to five seconds and returns true as soon as the state matches. It
// samples the current state, so a state that is passed through quickly can be missed; use it for
// states that last.
bool waitForFsm(BaseFsm *fsm, FsmState state)
{
    return QTest::qWaitFor([&] { return fsm->getState() == state; }, 5000);
}

} // namespace

class tst_ReadoutAppCore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        FrameworkOptions::instance() = FrameworkOptions();
        // Qt Test calls init() before every test and every data row. The port has to be chosen
        // before a core is made, because the core's server listens on it.
        FrameworkOptions::instance().rcPort = freeTcpPort();
    }

    void globalsSharedWithLibrary()
    {
        // The library's core reads the program kind the test program wrote into Globals.
        Globals::instance().daqModule = DaqModule::YitKibProgram;
        // The core is constructed after the write, since it fills in its program description from
        // Globals.
        BaseAppCore core;
        QCOMPARE(core.programDescription.programType.value(), int(DaqModule::YitKibProgram));
        Globals::instance().daqModule = DaqModule();
    }

    void frameworkRunSequenceOverTcp()
    {
        ReadoutAppCore core;
        ReadoutAppSignalRouter router;
        Fixture f(&core, &router);
        QVERIFY(waitForFsm(f.fsm, FsmState::Ready));

        RcTestClient peer;
        QVERIFY(peer.connectTo(core.remoteControlServer->serverPort()));
        peer.sendStart(QStringLiteral("r1"), 5);
        // The peer sees each state as a message from the server, so short-lived states such as
        // Starting can be checked in order, which sampling the machine could not promise.
        QVERIFY(peer.waitForState(QStringLiteral("Starting")));
        QVERIFY(peer.waitForState(QStringLiteral("Running")));
        QCOMPARE(core.runId.runIndex, QStringLiteral("r1"));
        QCOMPARE(core.runId.runNumber, qint64(5));

        // A second start while running is refused with the shared wording.
        peer.sendStart(QStringLiteral("r2"), 6);
        const QJsonObject warning = peer.waitForEvent(QStringLiteral("warning"));
        QCOMPARE(warning.value(QStringLiteral("text")).toString(),
                 QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));

        // The stop names r1 because the refused start of r2 must not have replaced the run in
        // progress.
        peer.sendStop(QStringLiteral("r1"), 5);
        QVERIFY(peer.waitForState(QStringLiteral("Stopping")));
        QVERIFY(peer.waitForState(QStringLiteral("Ready")));
        QCOMPARE(f.fsm->getState(), FsmState::Ready);

        // Stop outside a run only warns.
        peer.sendStop(QStringLiteral("r1"), 5);
        QCOMPARE(peer.waitForEvent(QStringLiteral("warning")).value(QStringLiteral("text")).toString(),
                 QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    }

    void frameworkStartOnlyInReady_data()
    {
        QTest::addColumn<FsmState>("state");
        for (FsmState state : {FsmState::NotReady, FsmState::Error, FsmState::Ready, FsmState::Preparing,
                               FsmState::Starting, FsmState::Running, FsmState::Stopping, FsmState::Calibrating,
                               FsmState::AdcSerDesCalibrating})
            QTest::newRow(qPrintable(fsmStateToString(state))) << state;
    }

    void frameworkStartOnlyInReady()
    {
        QFETCH(FsmState, state);
        ReadoutAppCore core;
        auto *fsm = new AnyStateFsm(&core);
        // A new machine is already in NotReady, so that row needs no request and no wait.
        if (state != FsmState::NotReady) {
            fsm->setRequestState(state);
            QVERIFY(waitForFsm(fsm, state));
        }
        // Kept for the comparison below: a refused start must leave the earlier run id in place.
        const RcRunId kept = core.runId;
        QSignalSpy warnings(&core, &BaseAppCore::runWarningToRc);
        QSignalSpy changes(fsm, &BaseFsm::stateChanged);
        MessageCapture log;

        const RcRunId request(QStringLiteral("r7"), 7);
        core.frameworkStartRequest(request, QVariant());
        if (state == FsmState::Ready) {
            QCOMPARE(warnings.count(), 0);
            QCOMPARE(core.runId, request);
            // No event has been processed since the call, so the request is still in the queue and
            // the machine is still in Ready.
            QCOMPARE(fsm->queuedRequests(), QList<FsmState>{FsmState::Starting});
            // What follows describes a refusal, which applies to the other eight states.
            return;
        }
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(warnings.first().at(0).value<RcRunId>(), request);
        QCOMPARE(warnings.first().at(1).toString(),
                 QStringLiteral("Application isn't in 'Ready' state (curState='%1')").arg(fsmStateToString(state)));
        QCOMPARE(core.runId, kept);
        // This machine moves only when asked, and nothing was asked of it: no change comes later.
        QVERIFY(fsm->queuedRequests().isEmpty());
        QCOMPARE(changes.count(), 0);
    }

    void frameworkStopNamesTheKeptIndexFirst()
    {
        ReadoutAppCore core;
        auto *fsm = new AnyStateFsm(&core);
        fsm->setRequestState(FsmState::Ready);
        QVERIFY(waitForFsm(fsm, FsmState::Ready));
        // This start is what stores index B in the core. The machine is then moved on to Running
        // by hand, as no boards take part.
        core.frameworkStartRequest(RcRunId(QStringLiteral("B"), 1));
        fsm->setRequestState(FsmState::Running);
        QVERIFY(waitForFsm(fsm, FsmState::Running));

        MessageCapture log;
        core.frameworkStopRequest(RcRunId(QStringLiteral("A"), 1));
        // The order of the names matters: the core's own index B comes first and the requested
        // index A second. The count of 1 also rules out a repeated warning.
        QCOMPARE(log.messages(QtWarningMsg).count(
                     QStringLiteral("Got stop request with wrong run index: runIndex (B); remote control runIndex (A)")),
                 1);
        // The stop is still carried out.
        QCOMPARE(fsm->queuedRequests(), QList<FsmState>{FsmState::Stopping});
        // The wrong index in the stop request does not overwrite the one the run was started with.
        QCOMPARE(core.runId.runIndex, QStringLiteral("B"));
    }

    void remoteControlFlagReachesServer()
    {
        ReadoutAppCore core;
        ReadoutAppSignalRouter router;
        Fixture f(&core, &router);
        core.allowRemoteControl(false);
        QVERIFY(!core.remoteControlServer->isRemoteControlAllowed());
        core.allowRemoteControl(true);
        QVERIFY(core.remoteControlServer->isRemoteControlAllowed());
    }

    void requestsReachTheCoresOwnSlotsOnce()
    {
        CoreWithOwnSlots core;
        ReadoutAppSignalRouter router;
        Fixture f(&core, &router);
        // The signals are emitted directly on the server, so only the router's links are tested
        // and no socket is involved.
        emit core.remoteControlServer->startRequest(RcRunId(QStringLiteral("a"), 1), QVariant());
        emit core.remoteControlServer->stopRequest(RcRunId(QStringLiteral("a"), 1), QVariant());
        QCOMPARE(core.starts, 1);
        QCOMPARE(core.stops, 1);
        QCOMPARE(f.fsm->getState() == FsmState::Starting, false);
    }

    void programLinkIsNotDoubled()
    {
        CoreWithOwnSlots core;
        RouterWithOwnStart router;
        Fixture f(&core, &router);
        emit core.remoteControlServer->startRequest(RcRunId(QStringLiteral("a"), 1), QVariant());
        QCOMPARE(core.starts, 1);
    }

    void storeDeliversAfterTheWiring()
    {
        // Declared before the core so that it is destroyed after it, and the directory outlives
        // the store that has its file there.
        QTemporaryDir dir;
        FrameworkOptions::instance().dbPath = dir.filePath(QStringLiteral("store.sqlite"));
        Globals::instance().daqModule = DaqModule::Hov16veProgram;
        ReadoutAppCore core;
        auto *fsm = new DravnetDeviceMgrFsm(&core);
        auto *db = new ReadoutAppConfigDb(&core);
        ReadoutAppConfigDispatcher dispatcher;
        // The dispatcher must be subscribed before the event loop runs, or it would miss the
        // store's first delivery.
        dispatcher.subscribeConfig(db);
        ReadoutAppSignalRouter router;
        router.configDispatcher = &dispatcher;
        router.setReadoutAppCore(&core);
        router.setDeviceMgrFsm(fsm);
        router.connectAll();
        // Nothing is delivered inside the wiring; the first delivery commits on a later pass.
        QCOMPARE(dispatcher.getConfigKey(), ConfigKey(-1));
        QVERIFY(QTest::qWaitFor([&] { return db->isDelivered(); }, 5000));
        QVERIFY(dispatcher.getConfigKey() != ConfigKey(-1));
        QVERIFY(waitForFsm(fsm, FsmState::Ready));
        Globals::instance().daqModule = DaqModule();
    }

    void takeConfigFollowsTheEnabledSet()
    {
        const DeviceIndex a(0xD1, 1), b(0xD1, 2);
        BoardSetCore core;
        QSignalSpy announced(&core, &BaseAppCore::updateProgramDescription);
        QSignalSpy allowed(&core, &BaseAppCore::remoteControlAllowedChanged);

        // The core starts from an empty document, so enabled board a counts as new and is added,
        // while disabled board b is ignored. The flags argument asks for the program description
        // to be announced.
        QVERIFY(core.take(withBoards({{a, true}, {b, false}}), BoardSetCore::AnnounceRunState));
        QCOMPARE(core.added, QList<DeviceIndex>{a});
        QCOMPARE(announced.size(), 1);
        QCOMPARE(core.programDescription.entries.value(QStringLiteral("run")), QStringLiteral("false"));

        // The same document again: nothing at all.
        QVERIFY(!core.take(withBoards({{a, true}, {b, false}}), BoardSetCore::AnnounceRunState));
        QCOMPARE(announced.size(), 1);

        // A settings change (here the run flags and the remote-control flag): no board touched.
        BaseDeviceAppConfig running = withBoards({{a, true}, {b, false}}, true);
        running.allowRemoteControl = false;
        QVERIFY(core.take(running, BoardSetCore::AnnounceRunState));
        QCOMPARE(core.added, QList<DeviceIndex>{a});
        QVERIFY(core.removed.isEmpty());
        QCOMPARE(core.programDescription.entries.value(QStringLiteral("run")), QStringLiteral("true"));
        // One signal after three documents: only the change from allowed to forbidden is reported.
        QCOMPARE(allowed.size(), 1);
        QVERIFY(!core.isRemoteControlAllowed());

        // b enabled, a disabled, without the announcement: removeDevice(a), then addDevice(b).
        QVERIFY(core.take(withBoards({{a, false}, {b, true}}), {}));
        QCOMPARE(core.removed, QList<DeviceIndex>{a});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(core.added, (QList<DeviceIndex>{a, b}));
        // Still 2, from the first document and the settings change; the empty steps argument left
        // the announcement out this time.
        QCOMPARE(announced.size(), 2);

        // With a drop function the core's removeDevice is left out.
        QList<DeviceIndex> dropped;
        // Board b is the only one enabled before this call, so it alone goes to the drop function,
        // and the core's removed list stays at a.
        QVERIFY(core.take(withBoards({{a, false}, {b, false}}), {},
                          [&dropped](const DeviceIndex &index) { dropped << index; }));
        QCOMPARE(dropped, QList<DeviceIndex>{b});
        QCOMPARE(core.removed, QList<DeviceIndex>{a});
    }

    void guardedDeviceConnectLogsAndGoesOn()
    {
        MessageCapture log;
        // The result tells whether the connect function ended without throwing. The exception from
        // the second call stops inside the guard and becomes a single critical message, while the
        // successful call logs none.
        QVERIFY(BoardSetCore::guardDeviceConnect(DeviceIndex(0xD1, 1), [] {}));
        QVERIFY(!BoardSetCore::guardDeviceConnect(DeviceIndex(0xD1, 1), [] { throw std::runtime_error("no bus"); }));
        const QStringList critical = log.messages(QtCriticalMsg);
        QCOMPARE(critical.size(), 1);
        // Only the end is compared, because a prefix stands before the error text.
        QVERIFY(critical.first().endsWith(QStringLiteral("] Error on connect to device: no bus")));
    }

    void connectionStateReachesCore()
    {
        ReadoutAppCore core;
        ReadoutAppSignalRouter router;
        Fixture f(&core, &router);
        QSignalSpy active(&core, &BaseAppCore::remoteControlActiveChanged);
        RcTestClient peer;
        QVERIFY(peer.connectTo(core.remoteControlServer->serverPort()));
        // Waits for the signal by running the event loop, which the server needs in order to
        // notice the new connection; the same holds for the disconnect below.
        QVERIFY(active.wait());
        QVERIFY(core.remoteConnected);
        QCOMPARE(active.last().at(0).toBool(), true);
        peer.socket().disconnectFromHost();
        QVERIFY(active.wait());
        QVERIFY(!core.remoteConnected);
    }
};

QTEST_GUILESS_MAIN(tst_ReadoutAppCore)
#include "tst_ReadoutAppCore.moc"
