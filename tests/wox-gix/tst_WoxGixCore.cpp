// The core in the process on one simulated unit of each kind: the board set, the run sequence with
// its run flags and run document, the run-control peer's requests and the loss of the peer, and a
// board whose wiring fails.

#include "WoxGixCoreFixture.h"

#include "ControllerRunSteps.h"
#include "FailingCore.h"
#include "MessageCapture.h"
#include "RunFlags.h"

#include <qem-daq/rc/RunDocument.h>

using namespace woxgixfixture;

namespace {

// A core whose wiring of a new board fails after the board and its companion exist.
using FailingWoxGixCore = FailingCore<WoxGixCore, WoxGixDeviceGlobal, WoxGixDevice>;

bool runFlags(const ModularDeviceConfig &config, bool run)
{
    return runFlagsAre(config, run);
}

} // namespace

class tst_WoxGixCore : public QObject
{
    Q_OBJECT

private slots:
    void followsTheEnabledUnits();
    void settingsOnlyKeepTheBoards();
    void enabledBoardAlreadyHeldIsNotMadeAgain();
    void runFlagsFollowTheEnabledBoards();
    void runSteps_data();
    void runSteps();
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

void tst_WoxGixCore::runSteps_data()
{
    addRunStepRows();
}

void tst_WoxGixCore::runSteps()
{
    Program program;
    QVERIFY(program.waitStarted());
    ControllerRunStepCore<WoxGixCore> core(*program.core, &WoxGixCore::remoteStartRequest, &WoxGixCore::remoteStopRequest,
                                           &WoxGixCore::remoteStatusUpdated);
    checkRunStep(core);
}

void tst_WoxGixCore::failedWiringLeavesNoBoardBehind()
{
    FailingWoxGixCore core("no route to the unit", false);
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
