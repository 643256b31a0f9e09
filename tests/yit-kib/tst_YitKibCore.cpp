// The core in the process with the framework's services (state machine, configuration store and
// dispatcher, run-control server, board dispatcher) as the entry function wires them: run
// sequencing with its run flags and run document, remote start and stop in and out of state, the
// lost run-control peer, the board set, and the run error of a board lost during a run.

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

const DeviceIndex boardA(0xE3, 0xA);
const DeviceIndex boardB(0xE3, 0xB);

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

YitKibStatus boardStatus(const DeviceIndex &index, bool connected)
{
    YitKibStatus status(index);
    status.connected = connected;
    return status;
}

struct RunFlags
{
    bool run;
    int rcRunEn;
    int runEn;
};

RunFlags flagsOf(const ModularDeviceConfig &c)
{
    return {c.run, c.kibCoreConfig.rcTrig.runEn, c.runEn};
}

} // namespace

class tst_YitKibCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void remoteRun();
    void localStartAfterRemoteRun();
    void remoteStartOutOfState();
    void remoteStopOutOfState();
    void runFlags();
    void errorClearsRunFlags();
    void lostPeer();
    void programInterface();
    void boardSet();
    void lostBoardRunError();

private:
    bool reach(FsmState state);
    FsmState state() const { return m_core->fsm->getState(); }

    QTemporaryDir m_dir;
    std::unique_ptr<YitKibCore> m_core;
};

void tst_YitKibCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath("config.sqlite");
    options.rcPort = freeTcpPort();
    m_core = std::make_unique<YitKibCore>();
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    router.setCore(m_core.get());
    router.connectAll();
    m_core->announceProgram();
    QVERIFY(reach(FsmState::Ready));
}

void tst_YitKibCore::cleanupTestCase()
{
    m_core.reset();
    QVERIFY(!YitKibSignalRouter::instance().core);
    QVERIFY(!YitKibSignalRouter::instance().deviceDispatcher);
}

void tst_YitKibCore::init()
{
    // Every case starts in Ready without a peer and without boards.
    if (state() == FsmState::Running)
        m_core->performLocalStop();
    if (state() == FsmState::Error)
        QVERIFY(reach(FsmState::Ready));
    QVERIFY(reach(FsmState::Ready));
    m_core->onRemoteStatusUpdated(peer(false));
}

bool tst_YitKibCore::reach(FsmState wanted)
{
    QElapsedTimer waited;
    waited.start();
    while (state() != wanted && waited.elapsed() < 15000)
        QTest::qWait(5);
    return state() == wanted;
}

void tst_YitKibCore::remoteRun()
{
    YitKibCore &core = *m_core;
    QSignalSpy states(core.fsm, &BaseFsm::stateChanged);
    QSignalSpy preRun(&core, &YitKibCore::preRunReset);
    QSignalSpy documents(&core, &BaseAppCore::runDocumentToRc);
    const RcRunId id(QStringLiteral("run-17"), 17);
    core.remoteStartRequest(id, QVariant(quint64(4242)));
    QVERIFY(reach(FsmState::Running));
    QCOMPARE(core.runId, id);
    QCOMPARE(preRun.size(), 1);
    QCOMPARE(preRun[0][0].toULongLong(), 4242ull);
    QList<FsmState> seen;
    for (const QList<QVariant> &change : states)
        seen << change.at(0).value<FsmState>();
    QCOMPARE(seen, (QList<FsmState>{FsmState::Preparing, FsmState::Starting, FsmState::Running}));
    QCOMPARE(documents.size(), 1);
    const RunDocument document = documents[0][0].value<RunDocument>();
    QCOMPARE(document.runId, id);
    QCOMPARE(document.clientIndex.programType, DaqModule(DaqModule::YitKibProgram));
    QVERIFY(document.config.contains(QStringLiteral("commonConfig")));
    QVERIFY(document.config.value("commonConfig").toObject().value("run").toBool());

    MessageCapture log;
    core.remoteStopRequest(RcRunId(QStringLiteral("run-17"), 99), QVariant());
    QVERIFY(reach(FsmState::Ready));
    QVERIFY(!log.contains(QStringLiteral("wrong run index")));
    QVERIFY(log.contains(QStringLiteral("Stopping completed successfully")));
    QCOMPARE(core.runId, id); // a stop keeps the run identity
    QVERIFY(!core.startEvNum.isValid());
    QVERIFY(!core.config.commonConfig.run);
}

void tst_YitKibCore::localStartAfterRemoteRun()
{
    YitKibCore &core = *m_core;
    core.remoteStartRequest(RcRunId(QStringLiteral("r"), 1), QVariant(5));
    QVERIFY(reach(FsmState::Running));
    core.performLocalStop();
    QVERIFY(reach(FsmState::Ready));
    QSignalSpy preRun(&core, &YitKibCore::preRunReset);
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    QCOMPARE(preRun.size(), 1);
    QVERIFY(!preRun[0][0].isValid());
    QVERIFY(core.runId.local);
    QVERIFY(core.runId.runIndex.isEmpty());
}

void tst_YitKibCore::remoteStartOutOfState()
{
    YitKibCore &core = *m_core;
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    const RcRunId kept = core.runId;
    QSignalSpy warnings(&core, &BaseAppCore::runWarningToRc);
    MessageCapture log;
    const RcRunId id(QStringLiteral("late"), 3);
    core.remoteStartRequest(id, QVariant(9));
    const QString text = QStringLiteral("Application isn't in 'Ready' state (curState='Running')");
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0][0].value<RcRunId>(), id);
    QCOMPARE(warnings[0][1].toString(), text);
    QVERIFY(log.count(text) >= 1);
    QCOMPARE(core.runId, kept);
    QVERIFY(!core.startEvNum.isValid());
    QCOMPARE(state(), FsmState::Running);
}

void tst_YitKibCore::remoteStopOutOfState()
{
    YitKibCore &core = *m_core;
    core.runId = RcRunId(QStringLiteral("kept"), 1);
    QSignalSpy warnings(&core, &BaseAppCore::runWarningToRc);
    MessageCapture log;
    core.remoteStopRequest(RcRunId(QStringLiteral("other"), 1), QVariant());
    QVERIFY(log.contains(QStringLiteral(
        "Got stop request with wrong run index: runIndex (kept); remote control runIndex (other)")));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings[0][1].toString(), QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    QTest::qWait(20); // the Stopping request is the state machine's to refuse in Ready
    QCOMPARE(state(), FsmState::Ready);
    QCOMPARE(core.runId.runIndex, QStringLiteral("kept"));
}

void tst_YitKibCore::runFlags()
{
    YitKibCore &core = *m_core;
    BaseDeviceAppConfig config = core.config;
    config.findDevice(boardA).enabled = true;
    config.findDevice(boardB).enabled = false;
    core.config = config; // held without board objects: the flags are what this case looks at
    QSignalSpy sent(&core, &YitKibCore::configChanged);
    core.onFsmStateChange(FsmState::Starting, FsmState::Preparing);
    QCOMPARE(sent.size(), 1);
    const BaseDeviceAppConfig started = sent[0][0].value<BaseDeviceAppConfig>();
    const auto check = [](const RunFlags &f, bool run, int value) {
        return f.run == run && f.rcRunEn == value && f.runEn == value;
    };
    QVERIFY(check(flagsOf(started.commonConfig), true, 1));
    QVERIFY(check(flagsOf(started.deviceConfigs.value(boardA)), true, 1));
    QVERIFY(check(flagsOf(started.deviceConfigs.value(boardB)), false, 0));
    core.onFsmStateChange(FsmState::Stopping, FsmState::Running);
    const BaseDeviceAppConfig stopped = sent.last().at(0).value<BaseDeviceAppConfig>();
    QVERIFY(check(flagsOf(stopped.commonConfig), false, 0));
    QVERIFY(check(flagsOf(stopped.deviceConfigs.value(boardA)), false, 0));
    QVERIFY(check(flagsOf(stopped.deviceConfigs.value(boardB)), false, 0));
    core.config = BaseDeviceAppConfig(); // not through setConfig: no board was made
    QVERIFY(reach(FsmState::Ready));
}

void tst_YitKibCore::errorClearsRunFlags()
{
    YitKibCore &core = *m_core;
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    QSignalSpy sent(&core, &YitKibCore::configChanged);
    core.fsm->setRequestState(FsmState::Error);
    QVERIFY(reach(FsmState::Error));
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent[0][0].value<BaseDeviceAppConfig>().commonConfig.run);
    // Error after NotReady leaves the configuration alone.
    sent.clear();
    core.config.commonConfig.run = true;
    core.onFsmStateChange(FsmState::Error, FsmState::NotReady);
    QCOMPARE(sent.size(), 0);
    QVERIFY(core.config.commonConfig.run);
    core.config.commonConfig.run = false;
    MessageCapture log;
    QVERIFY(reach(FsmState::Ready));
    QVERIFY(!log.contains(QStringLiteral("completed successfully")));
}

void tst_YitKibCore::lostPeer()
{
    YitKibCore &core = *m_core;
    MessageCapture log;
    // In Ready: logged only.
    core.onRemoteStatusUpdated(peer(true));
    core.onRemoteStatusUpdated(peer(false));
    QCOMPARE(log.count(QStringLiteral("Remote control disconnected.")), 1);
    QVERIFY(!log.contains(QStringLiteral("Stopping current run")));
    // Lost again while not connected: nothing.
    core.onRemoteStatusUpdated(peer(false));
    QCOMPARE(log.count(QStringLiteral("Remote control disconnected.")), 1);

    // Running: the run stops.
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    core.onRemoteStatusUpdated(peer(true));
    QSignalSpy states(core.fsm, &BaseFsm::stateChanged);
    core.onRemoteStatusUpdated(peer(false));
    QVERIFY(reach(FsmState::Ready));
    QCOMPARE(states[0][0].value<FsmState>(), FsmState::Stopping);
    QCOMPARE(log.count(QStringLiteral("Stopping current run")), 1);

    // Any other state: Error.
    core.performLocalStart();
    QVERIFY(reach(FsmState::Running));
    core.performLocalStop();
    core.onRemoteStatusUpdated(peer(true));
    QCOMPARE(state(), FsmState::Running); // the stop is handled on a later pass
    QVERIFY(reach(FsmState::Stopping) || state() == FsmState::Ready);
    states.clear();
    core.fsm->setRequestState(FsmState::Error);
    QVERIFY(reach(FsmState::Error));
    core.onRemoteStatusUpdated(peer(false));
    QCOMPARE(log.count(QStringLiteral("Stopping current run")), 2);
}

void tst_YitKibCore::programInterface()
{
    YitKibCore &core = *m_core;
    QSignalSpy announced(&core, &BaseAppCore::updateProgramDescription);
    core.onRemoteStatusUpdated(peer(true, 4000));
    QCOMPARE(announced.size(), 1);
    const ProgramInterface *rc =
        announced[0][0].value<ProgramDescription>().findInterface(ProgramInterfaceType::RemoteControl, 0);
    QVERIFY(rc);
    QCOMPARE(rc->port, 4000);
    QVERIFY(rc->enabled);
    QVERIFY(!rc->available);
    QCOMPARE(rc->peerPort, 5000);
    core.onRemoteStatusUpdated(peer(true, 4000)); // nothing new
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
    QCOMPARE(announced.size(), 1);
    QCOMPARE(core.programDescription.entries.value("run"), QStringLiteral("false"));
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
    QVERIFY(!core.deviceStatuses.contains(boardB));
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());

    // Enabled again: new objects.
    core.setConfig(5, setting);
    QVERIFY(core.devices.value(boardB));
    QVERIFY(core.devices.value(boardB)->getKibDevice());

    core.setConfig(6, BaseDeviceAppConfig());
    QVERIFY(core.devices.isEmpty());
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
    held.enabled = true;
    held.run = true;
    core.deviceStatusUpdated(boardStatus(boardA, false));
    core.deviceStatusUpdated(boardStatus(boardB, true)); // another board's status names the lost one
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors[0][1].toString(), QStringLiteral("Device YIT-KIB-A disconnected"));
    QCOMPARE(errors[1][1].toString(), QStringLiteral("Device YIT-KIB-A disconnected"));
    // Back: no more errors.
    core.deviceStatusUpdated(boardStatus(boardA, true));
    QCOMPARE(errors.size(), 2);
    // A removed board's old status raises none.
    core.deviceStatusUpdated(boardStatus(boardB, false));
    QCOMPARE(errors.size(), 3);
    core.removeDevice(boardB);
    core.deviceStatusUpdated(boardStatus(boardA, true));
    QCOMPARE(errors.size(), 3);
    core.config = BaseDeviceAppConfig(); // not through setConfig: no board was made
    core.deviceStatuses.clear();
}

QTEST_GUILESS_MAIN(tst_YitKibCore)
#include "tst_YitKibCore.moc"
