// The core in the process on one simulated unit of each kind: the board set, the run sequence with
// its run flags and run document, the run-control peer's requests and the loss of the peer, and a
// board whose wiring fails.

#include "WoxGixCoreFixture.h"

#include "MessageCapture.h"

#include <qem-daq/rc/RunDocument.h>

using namespace woxgixfixture;

namespace {

// A core whose wiring of a new board fails after the board and its companion exist.
class FailingCore : public WoxGixCore
{
public:
    QPointer<WoxGixDevice> lastBoard;

protected:
    void connectDevice(WoxGixDeviceGlobal *, WoxGixDevice *board) override
    {
        lastBoard = board;
        throw std::runtime_error("no route to the unit");
    }
};

RemoteControlServerStatus peer(bool connected)
{
    RemoteControlServerStatus status;
    status.connected = connected;
    return status;
}

bool runFlags(const ModularDeviceConfig &config, bool run)
{
    const quint8 flag = run ? 1 : 0;
    return config.run == run && config.runEn == flag && config.kibCoreConfig.rcTrig.runEn == flag;
}

} // namespace

class tst_WoxGixCore : public QObject
{
    Q_OBJECT

private slots:
    void followsTheEnabledUnits();
    void equalConfigurationChangesNothing();
    void settingsOnlyKeepTheBoards();
    void enabledBoardAlreadyHeldIsNotMadeAgain();
    void runFlagsFollowTheEnabledBoards();
    void remoteStartOutsideReadyIsRefused();
    void remoteStopIsAlwaysPerformed();
    void lossOfThePeer_data();
    void lossOfThePeer();
    void errorFromNotReadyLeavesTheConfiguration();
    void failedWiringLeavesNoBoardBehind();
};

void tst_WoxGixCore::followsTheEnabledUnits()
{
    Program program;
    QVERIFY(program.waitStarted());
    QVERIFY(QMetaType::type("DeviceIndex") != QMetaType::UnknownType);
    QCOMPARE(program.core->getFsm(), static_cast<BaseFsm *>(program.core->fsm));

    QPointer<WoxGixDevice> gone = program.board(lvds);
    program.commit([](BaseDeviceAppConfig &config) { config.findDevice(lvds).enabled = false; });
    QCOMPARE(program.core->devices.keys(), QList<DeviceIndex>{sfp});
    QTRY_VERIFY(gone.isNull()); // the companion took the board with it
    QVERIFY(program.waitStarted({sfp}));
}

void tst_WoxGixCore::equalConfigurationChangesNothing()
{
    Program program;
    QVERIFY(program.waitStarted());
    const auto companions = program.core->devices;
    program.core->allowRemoteControl(false);
    program.core->setConfig(7, program.core->config);
    QCOMPARE(program.core->devices, companions);
    QVERIFY(!program.core->isRemoteControlAllowed()); // not passed on again
}

void tst_WoxGixCore::settingsOnlyKeepTheBoards()
{
    Program program;
    QVERIFY(program.waitStarted());
    const auto companions = program.core->devices;
    program.commit([](BaseDeviceAppConfig &config) {
        config.findDevice(lvds).gix40LvdsLumShaper = 12;
        config.allowRemoteControl = false;
    });
    QCOMPARE(program.core->config.deviceConfigs.value(lvds).gix40LvdsLumShaper, quint16(12));
    QCOMPARE(program.core->devices, companions);
    QVERIFY(!program.core->isRemoteControlAllowed());
}

void tst_WoxGixCore::enabledBoardAlreadyHeldIsNotMadeAgain()
{
    Program program;
    QVERIFY(program.waitStarted());
    const QSharedPointer<WoxGixDeviceGlobal> held = program.core->devices.value(lvds);
    BaseDeviceAppConfig next = program.core->config;
    program.core->config.findDevice(lvds).enabled = false; // the core believes it dropped the unit
    program.core->setConfig(99, next);
    QCOMPARE(program.core->devices.value(lvds), held);
}

void tst_WoxGixCore::runFlagsFollowTheEnabledBoards()
{
    Program program;
    QVERIFY(program.waitStarted());
    program.commit([](BaseDeviceAppConfig &config) { config.findDevice(sfp).enabled = false; });
    QVERIFY(program.waitStarted({lvds}));

    QSignalSpy documents(program.core.get(), &BaseAppCore::runDocumentToRc);
    QSignalSpy resets(program.core.get(), &WoxGixCore::preRunReset);
    program.core->performLocalStart();
    QVERIFY(program.waitState(FsmState::Running));
    const BaseDeviceAppConfig &running = program.core->config;
    QVERIFY(runFlags(running.commonConfig, true));
    QVERIFY(runFlags(running.deviceConfigs.value(lvds), true));
    QVERIFY(runFlags(running.deviceConfigs.value(sfp), false));
    QCOMPARE(resets.count(), 1);
    QVERIFY(!resets.first().at(0).isValid()); // a local run has no start event number
    QTRY_COMPARE(documents.count(), 1);
    const RunDocument document = documents.first().at(0).value<RunDocument>();
    QVERIFY(document.runId.local);
    QVERIFY(!document.config.isEmpty());

    program.core->performLocalStop();
    QVERIFY(program.waitState(FsmState::Ready));
    QVERIFY(runFlags(program.core->config.commonConfig, false));
    for (const ModularDeviceConfig &board : program.core->config.deviceConfigs)
        QVERIFY(runFlags(board, false));
}

void tst_WoxGixCore::remoteStartOutsideReadyIsRefused()
{
    Program program;
    QVERIFY(program.waitStarted());
    program.core->remoteStartRequest(RcRunId(QStringLiteral("A"), 1), QVariant(500));
    QVERIFY(program.waitState(FsmState::Running));
    QCOMPARE(program.core->startEvNum, QVariant(500));

    QSignalSpy warnings(program.core.get(), &BaseAppCore::runWarningToRc);
    program.core->remoteStartRequest(RcRunId(QStringLiteral("B"), 2), QVariant(900));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(),
             QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));
    QCOMPARE(program.core->runId.runIndex, QStringLiteral("A"));
    QCOMPARE(program.core->startEvNum, QVariant(500));
}

void tst_WoxGixCore::remoteStopIsAlwaysPerformed()
{
    Program program;
    QVERIFY(program.waitStarted());
    program.core->remoteStartRequest(RcRunId(QStringLiteral("A"), 1));
    QVERIFY(program.waitState(FsmState::Running));

    MessageCapture log;
    program.core->remoteStopRequest(RcRunId(QStringLiteral("other"), 1));
    QVERIFY(log.contains(QStringLiteral("Got stop request with wrong run index: runIndex (A); remote control runIndex (other)")));
    QVERIFY(program.waitState(FsmState::Ready));
    QCOMPARE(program.core->runId.runIndex, QStringLiteral("A"));

    // Not running: the peer is told, and the stop is still requested (refused by the machine in Ready).
    QSignalSpy warnings(program.core.get(), &BaseAppCore::runWarningToRc);
    program.core->remoteStopRequest(RcRunId(QStringLiteral("A"), 1));
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings.first().at(1).toString(),
             QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
}

void tst_WoxGixCore::lossOfThePeer_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("stopping");
    QTest::addColumn<FsmState>("after");
    QTest::newRow("ready") << FsmState::Ready << false << FsmState::Ready;
    QTest::newRow("running") << FsmState::Running << true << FsmState::Ready;
    QTest::newRow("error") << FsmState::Error << true << FsmState::Error;
}

void tst_WoxGixCore::lossOfThePeer()
{
    QFETCH(FsmState, state);
    QFETCH(bool, stopping);
    QFETCH(FsmState, after);
    Program program;
    QVERIFY(program.waitStarted());
    if (state == FsmState::Running)
        program.core->performLocalStart();
    else if (state == FsmState::Error)
        program.core->fsm->setRequestState(FsmState::Error);
    QVERIFY(program.waitState(state));

    MessageCapture log;
    program.core->remoteStatusUpdated(peer(true));
    QCOMPARE(program.core->fsm->getState(), state); // a connected peer never asks for a state
    program.core->remoteStatusUpdated(peer(false));
    program.core->remoteStatusUpdated(peer(false));
    QCOMPARE(log.count(QStringLiteral("Remote control disconnected.")), 1);
    QCOMPARE(log.count(QStringLiteral("Stopping current run")), stopping ? 1 : 0);
    if (after != state)
        QVERIFY(program.waitState(after));
    QVERIFY(!program.core->remoteStatus.connected);
}

void tst_WoxGixCore::errorFromNotReadyLeavesTheConfiguration()
{
    Program program;
    QVERIFY(program.waitStarted());
    program.core->config.setRunFlags();
    const BaseDeviceAppConfig held = program.core->config;
    QSignalSpy commits(program.core.get(), &WoxGixCore::configChanged);
    program.core->onFsmStateChange(FsmState::Error, FsmState::NotReady);
    QCOMPARE(commits.count(), 0);
    QVERIFY(program.core->config == held);

    program.core->startEvNum = 5;
    program.core->onFsmStateChange(FsmState::Error, FsmState::Running);
    QCOMPARE(commits.count(), 1);
    QVERIFY(!program.core->startEvNum.isValid());
    QVERIFY(runFlags(program.core->config.commonConfig, false));
}

void tst_WoxGixCore::failedWiringLeavesNoBoardBehind()
{
    FailingCore core;
    MessageCapture log;
    core.addDevice(lvds);
    QVERIFY(log.messages(QtCriticalMsg).contains(
        QStringLiteral("[GIX40LVDS] Error on connect to device: no route to the unit")));
    QVERIFY(core.devices.isEmpty());
    QVERIFY(!core.lastBoard.isNull());
    QTRY_VERIFY(core.lastBoard.isNull()); // deleted with its companion, not leaked
}

QTEST_GUILESS_MAIN(tst_WoxGixCore)
#include "tst_WoxGixCore.moc"
