// The core in the process with the framework's services (state machine, configuration store and
// dispatcher, run-control server, board dispatcher) as the entry function wires them: run
// sequencing with its run flags and run document, remote start and stop in and out of state, the
// lost run-control peer, the board set, and the run error of a board lost during a run.

#include "ControllerRunSteps.h"
#include "CoreWaits.h"
#include "FreePort.h"
#include "KibDevice.h"
#include "KibDeviceGlobal.h"
#include "MessageCapture.h"
#include "YitKibCore.h"
#include "YitKibSignalRouter.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The second number appears in hexadecimal in the board's name, so 0xA is "YIT-KIB-A". A sorts
// before B, which is the order the key list in boardSet() expects.
const DeviceIndex boardA(0xE3, 0xA);
const DeviceIndex boardB(0xE3, 0xB);

// The run-control server's status as the core receives it. auxWord2 comes back as the announced
// port and auxWord3 as the peer's port, see programInterface(); the peer's address and port are
// filled in only when one is connected.
RemoteControlServerStatus peer(bool connected, quint16 port = 33029)
{
    RemoteControlServerStatus status;
    status.auxWord2 = port;
    status.auxFlag = true;
    status.connected = connected;
    if (connected) {
        status.hostAddress = QHostAddress(QHostAddress::LocalHost);
        status.auxWord3 = 5000;
    }
    return status;
}

// Index and connection are all the core needs to decide on a lost board, so the rest of the status
// stays at its defaults.
YitKibStatus boardStatus(const DeviceIndex &index, bool connected)
{
    YitKibStatus status(index);
    status.connected = connected;
    return status;
}

} // namespace

// One core serves all cases, since it is wired to process-wide singletons. A case that changes the
// configuration, the kept statuses or the run state must therefore put them back; init() restores
// only the Ready state and the absent peer.
class tst_YitKibCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void remoteRun();
    void localStartAfterRemoteRun();
    void runSteps_data();
    void runSteps();
    void preparingSendsTheClearedFlagsBeforeTheReset();
    void runFlags();
    void programInterface();
    void boardSet();
    void lostBoardRunError();

private:
    bool reach(FsmState state);
    FsmState state() const { return m_core->fsm->getState(); }

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the configuration store never outlives
    // its directory.
    std::unique_ptr<YitKibCore> m_core;
};

void tst_YitKibCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The module type is process-wide and ends up in the run document, where remoteRun() looks for
    // it.
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    FrameworkOptions &options = FrameworkOptions::instance();
    // A store in the temporary directory keeps the test away from any real configuration and gives
    // each start of the test an empty one. The free port keeps it clear of a running program.
    options.dbPath = m_dir.filePath("config.sqlite");
    options.rcPort = freeTcpPort();
    m_core = std::make_unique<YitKibCore>();
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    // The router needs both the core and its state machine before connectAll() ties the signals
    // together. Only then is the program announced, so that the announcement finds its receivers.
    router.setReadoutAppCore(m_core.get());
    router.setDeviceMgrFsm(m_core->fsm);
    router.connectAll();
    m_core->announceProgram();
    QVERIFY(reach(FsmState::Ready));
}

void tst_YitKibCore::cleanupTestCase()
{
    // The router is a singleton and lives on after the core. Its pointers must have become null,
    // or a later signal would reach deleted objects.
    m_core.reset();
    QVERIFY(!YitKibSignalRouter::instance().core);
    QVERIFY(!YitKibSignalRouter::instance().deviceDispatcher);
}

void tst_YitKibCore::init()
{
    // Every case starts in Ready without a peer and without boards.
    if (state() == FsmState::Running)
        m_core->performLocalStop();
    // No command is given here: the state machine has to find its own way from Error back to
    // Ready.
    if (state() == FsmState::Error)
        QVERIFY(reach(FsmState::Ready));
    QVERIFY(reach(FsmState::Ready));
    // Sent last, when no run is going, so that dropping the peer left by an earlier case cannot be
    // taken for a peer lost during a run.
    m_core->onRemoteStatusUpdated(peer(false));
}

// Returns the result instead of checking it, because QVERIFY leaves only the function it stands
// in: inside this helper a failure would not end the calling case.
bool tst_YitKibCore::reach(FsmState wanted)
{
    return waitForCoreState(*m_core, wanted, 15000);
}

void tst_YitKibCore::remoteRun()
{
    YitKibCore &core = *m_core;
    // The spies must exist before the start request, or the change to Preparing could be missed.
    QSignalSpy states(core.fsm, &BaseFsm::stateChanged);
    QSignalSpy preRun(&core, &YitKibCore::preRunReset);
    QSignalSpy documents(&core, &BaseAppCore::runDocumentToRc);
    const RcRunId id(QStringLiteral("run-17"), 17);
    core.remoteStartRequest(id, QVariant(quint64(4242)));
    QVERIFY(reach(FsmState::Running));
    QCOMPARE(core.runId, id);
    QCOMPARE(preRun.size(), 1);
    // The event number of the start request travels unchanged to the reset of the boards before
    // the run.
    QCOMPARE(preRun[0][0].toULongLong(), 4242ull);
    QList<FsmState> seen;
    for (const QList<QVariant> &change : states)
        seen << change.at(0).value<FsmState>();
    // The whole sequence is compared, so a skipped, repeated or additional state fails even if
    // Running is reached in the end.
    QCOMPARE(seen, (QList<FsmState>{FsmState::Preparing, FsmState::Starting, FsmState::Running}));
    QCOMPARE(documents.size(), 1);
    const RunDocument document = documents[0][0].value<RunDocument>();
    QCOMPARE(document.runId, id);
    QCOMPARE(document.clientIndex.programType, DaqModule(DaqModule::YitKibProgram));
    QVERIFY(document.config.contains(QStringLiteral("commonConfig")));
    // The document must hold the configuration as it is in the run, with the run flag already set,
    // and not as it was before Starting.
    QVERIFY(document.config.value("commonConfig").toObject().value("run").toBool());

    MessageCapture log;
    // The same run index with another number, 99 instead of 17. The stop must still be accepted
    // without a complaint, so only the index decides whether it belongs to the current run.
    core.remoteStopRequest(RcRunId(QStringLiteral("run-17"), 99), QVariant());
    QVERIFY(reach(FsmState::Ready));
    QVERIFY(!log.contains(QStringLiteral("wrong run index")));
    QVERIFY(log.contains(QStringLiteral("Stopping completed successfully")));
    QCOMPARE(core.runId, id); // a stop keeps the run identity
    // The start event number belongs to one run only. Left in place, it would be handed to the
    // boards at the next local start.
    QVERIFY(!core.startEvNum.isValid());
    QVERIFY(!core.config.commonConfig.run);
}

void tst_YitKibCore::localStartAfterRemoteRun()
{
    YitKibCore &core = *m_core;
    // The remote run comes first to leave a run index and the event number 5 behind, which the
    // local start must not pick up.
    core.remoteStartRequest(RcRunId(QStringLiteral("r"), 1), QVariant(5));
    QVERIFY(reach(FsmState::Running));
    core.performLocalStop();
    QVERIFY(reach(FsmState::Ready));
    QSignalSpy preRun(&core, &YitKibCore::preRunReset);
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    QCOMPARE(preRun.size(), 1);
    // An invalid QVariant means that no event number was given, which differs from a valid 0.
    QVERIFY(!preRun[0][0].isValid());
    QVERIFY(core.runId.local);
    QVERIFY(core.runId.runIndex.isEmpty());
}

void tst_YitKibCore::runSteps_data()
{
    addRunStepRows();
}

void tst_YitKibCore::runSteps()
{
    // The run-step checks are shared code. The adapter hands them this core together with its
    // start, stop and peer-status methods, so they need not know its type.
    ControllerRunStepCore<YitKibCore> core(*m_core, &YitKibCore::remoteStartRequest, &YitKibCore::remoteStopRequest,
                                           &YitKibCore::onRemoteStatusUpdated);
    checkRunStep(core);
}

// Records configuration and reset signals in one list, because the order between the two is the
// point: a board reset while its run flags are still set could go on as if in a run.
void tst_YitKibCore::preparingSendsTheClearedFlagsBeforeTheReset()
{
    YitKibCore &core = *m_core;
    BaseDeviceAppConfig config = core.config;
    config.findDevice(boardA).enabled = true;
    config.findDevice(boardB).enabled = false;
    // Without this the flags would be clear from the start, and a core that forgot to clear them
    // at Preparing would pass too.
    config.setRunFlags(); // left set by a run before: Preparing must clear them
    core.config = config; // held without board objects: what is sent is what this case looks at
    QStringList events;
    // One digit each for the common configuration, board A and board B: 1 if all run flags are
    // set, 0 if all are clear, 9 if they are mixed. "110" thus means common and A in the run, B
    // left out.
    const auto flags = [](const BaseDeviceAppConfig &c) {
        return QStringLiteral("%1%2%3")
            .arg(runFlagsAre(c.commonConfig, true) ? 1 : runFlagsAre(c.commonConfig, false) ? 0 : 9)
            .arg(runFlagsAre(c.deviceConfigs.value(boardA), true) ? 1 : runFlagsAre(c.deviceConfigs.value(boardA), false) ? 0 : 9)
            .arg(runFlagsAre(c.deviceConfigs.value(boardB), true) ? 1 : runFlagsAre(c.deviceConfigs.value(boardB), false) ? 0 : 9);
    };
    // Sender and receiver share a thread, so the lambda runs during the emission and state() is
    // the state in which the configuration was sent.
    const auto sent = connect(&core, &ReadoutAppCore::configChanged, this, [&](const BaseDeviceAppConfig &c) {
        events << QStringLiteral("%1: config %2").arg(fsmStateToString(state()), flags(c));
    });
    const auto reset = connect(&core, &YitKibCore::preRunReset, this,
                               [&] { events << QStringLiteral("%1: reset").arg(fsmStateToString(state())); });
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    // The lambdas hold references to local variables while the core lives on, so they must be
    // disconnected before this function returns.
    disconnect(sent);
    disconnect(reset);
    // Common, A, B: cleared at Preparing before the reset; set from the enabled flags at Starting.
    QCOMPARE(events, (QStringList{QStringLiteral("Preparing: config 000"), QStringLiteral("Preparing: reset"),
                                  QStringLiteral("Starting: config 110")}));
    core.performLocalStop();
    QVERIFY(reach(FsmState::Ready));
    core.config = BaseDeviceAppConfig(); // not through setConfig: no board was made
}

void tst_YitKibCore::runFlags()
{
    YitKibCore &core = *m_core;
    BaseDeviceAppConfig config = core.config;
    config.findDevice(boardA).enabled = true;
    config.findDevice(boardB).enabled = false;
    core.config = config; // held without board objects: the flags are what this case looks at
    QSignalSpy sent(&core, &YitKibCore::configChanged);
    // Calls the handler directly with the new state first and the old one second. The state
    // machine itself does not move, so the effect on the flags is seen without a run.
    core.onFsmStateChange(FsmState::Starting, FsmState::Preparing);
    QCOMPARE(sent.size(), 1);
    const BaseDeviceAppConfig started = sent[0][0].value<BaseDeviceAppConfig>();
    QVERIFY(runFlagsAre(started.commonConfig, true));
    QVERIFY(runFlagsAre(started.deviceConfigs.value(boardA), true));
    // Board B is in the configuration but disabled, and its flags must stay clear although the
    // common ones are set.
    QVERIFY(runFlagsAre(started.deviceConfigs.value(boardB), false));
    core.onFsmStateChange(FsmState::Stopping, FsmState::Running);
    const BaseDeviceAppConfig stopped = sent.last().at(0).value<BaseDeviceAppConfig>();
    QVERIFY(runFlagsAre(stopped.commonConfig, false));
    // Stopping clears the flags of every board, enabled or not.
    QVERIFY(runFlagsAre(stopped.deviceConfigs.value(boardA), false));
    QVERIFY(runFlagsAre(stopped.deviceConfigs.value(boardB), false));
    core.config = BaseDeviceAppConfig(); // not through setConfig: no board was made
    // The handler was called by hand above, so this makes sure the machine itself stands in Ready
    // for the next case.
    QVERIFY(reach(FsmState::Ready));
}

void tst_YitKibCore::programInterface()
{
    YitKibCore &core = *m_core;
    QSignalSpy announced(&core, &BaseAppCore::updateProgramDescription);
    // Port 4000 differs from the helper's default, so the check below cannot pass on a value
    // announced before.
    core.onRemoteStatusUpdated(peer(true, 4000));
    QCOMPARE(announced.size(), 1);
    const ProgramInterface *rc =
        announced[0][0].value<ProgramDescription>().findInterface(ProgramInterfaceType::RemoteControl, 0);
    QVERIFY(rc);
    QCOMPARE(rc->port, 4000);
    QVERIFY(rc->enabled);
    // The interface takes one peer at a time: while one is connected it is announced as enabled
    // but not available.
    QVERIFY(!rc->available);
    QCOMPARE(rc->peerPort, 5000);
    core.onRemoteStatusUpdated(peer(true, 4000)); // nothing new
    // The core compares before it announces, so the server may repeat its status without flooding
    // the receivers.
    QCOMPARE(announced.size(), 1);
    core.onRemoteStatusUpdated(peer(false, 4000));
    QCOMPARE(announced.size(), 2);
    QVERIFY(core.programDescription.findInterface(ProgramInterfaceType::RemoteControl, 0)->available);
}

void tst_YitKibCore::boardSet()
{
    YitKibCore &core = *m_core;
    QSignalSpy announced(&core, &BaseAppCore::updateProgramDescription);
    QSignalSpy allowed(&core, &BaseAppCore::remoteControlAllowedChanged);
    BaseDeviceAppConfig two = core.config;
    two.findDevice(boardA).enabled = true;
    two.findDevice(boardB).enabled = true;
    core.setConfig(1, two);
    QCOMPARE(core.devices.keys(), (QList<DeviceIndex>{boardA, boardB}));
    // Two boards arrive with one configuration and cause a single announcement, not one per board.
    QCOMPARE(announced.size(), 1);
    QCOMPARE(core.programDescription.entries.value("run"), QStringLiteral("false"));
    // A QPointer becomes null when its object is deleted. It therefore tells a companion that was
    // kept from one that was removed or replaced.
    QPointer<KibDeviceGlobal> companionA = core.devices.value(boardA).data();
    QPointer<KibDeviceGlobal> companionB = core.devices.value(boardB).data();
    QCOMPARE(companionA->getKibDevice()->objectName(), QStringLiteral("YIT-KIB-A"));

    // Equal: nothing at all.
    core.setConfig(2, two);
    QCOMPARE(announced.size(), 1);

    // A setting only: the boards stay, the announcement and remote control follow.
    BaseDeviceAppConfig setting = two;
    setting.allowRemoteControl = false;
    setting.commonConfig.kibCoreConfig.matchWin = 30;
    core.setConfig(3, setting);
    // Recreating the boards for a mere setting would drop their connections, so the companion must
    // be the same object as before.
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());
    QVERIFY(announced.size() >= 2); // and the run-control interface, now refused, once more
    QCOMPARE(allowed.size(), 1);
    QVERIFY(!core.isRemoteControlAllowed());

    // One disabled: its companion goes, with its kept status.
    core.deviceStatusUpdated(boardStatus(boardB, false));
    QVERIFY(core.deviceStatuses.contains(boardB));
    BaseDeviceAppConfig one = setting;
    one.findDevice(boardB).enabled = false;
    core.setConfig(4, one);
    QVERIFY(companionB.isNull());
    // A status kept for a removed board would count as a lost board in the next run.
    QVERIFY(!core.deviceStatuses.contains(boardB));
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());

    // Enabled again: new objects.
    core.setConfig(5, setting);
    // The old companion is gone for good, so enabling the board must build a companion with a
    // board object of its own.
    QVERIFY(core.devices.value(boardB));
    QVERIFY(core.devices.value(boardB)->getKibDevice());

    core.setConfig(6, BaseDeviceAppConfig());
    QVERIFY(core.devices.isEmpty());
    // A default configuration allows remote control, so replacing the one that refused it also
    // lifts the refusal.
    QVERIFY(core.isRemoteControlAllowed());
}

void tst_YitKibCore::lostBoardRunError()
{
    YitKibCore &core = *m_core;
    QSignalSpy errors(&core, &BaseAppCore::runErrorToRc);
    // Outside a run: kept, reported to nobody.
    core.deviceStatusUpdated(boardStatus(boardA, false));
    QCOMPARE(errors.size(), 0);
    QVERIFY(core.deviceStatuses.contains(boardA));

    // During a run (run flags set): every status while the board is lost.
    ModularDeviceConfig &held = core.config.findDevice(boardA);
    // Only the configuration is changed; the state machine stays where it is. The run error thus
    // depends on the run flag in the configuration and not on the Running state.
    held.enabled = true;
    held.run = true;
    core.deviceStatusUpdated(boardStatus(boardA, false));
    // Each incoming status makes the core look through all kept statuses, so the healthy board B
    // brings up the error of board A again. Two statuses therefore give two errors, both naming A.
    core.deviceStatusUpdated(boardStatus(boardB, true)); // another board's status names the lost one
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Device YIT-KIB-A disconnected"));
    QCOMPARE(errors[1][1].toString(), QStringLiteral("Device YIT-KIB-A disconnected"));
    // Back: no more errors.
    core.deviceStatusUpdated(boardStatus(boardA, true));
    QCOMPARE(errors.size(), 2);
    // A removed board's old status raises none.
    core.deviceStatusUpdated(boardStatus(boardB, false));
    // A is back, so this third error is for B. B has no run flag of its own here: the flag on A is
    // enough to count as a run.
    QCOMPARE(errors.size(), 3);
    // Drops B's kept status as well. Otherwise the next status of A would find B still
    // disconnected and raise a fourth error.
    core.removeDevice(boardB);
    core.deviceStatusUpdated(boardStatus(boardA, true));
    QCOMPARE(errors.size(), 3);
    core.config = BaseDeviceAppConfig(); // not through setConfig: no board was made
    // The core is shared, so a status left here would still be there for whatever uses it next.
    core.deviceStatuses.clear();
}

QTEST_GUILESS_MAIN(tst_YitKibCore)
#include "tst_YitKibCore.moc"
