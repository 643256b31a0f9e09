/*
 * Checks the transitions DeviceMgrFsm makes by itself from two inputs: which boards are enabled,
 * and which of them are connected. With a delivered configuration and the enabled boards connected
 * it goes to Ready; a missing board takes it from Ready to NotReady, or from a run state to Error.
 * Error is held for a time and then left for Ready once the boards are there. Tests usually start
 * from bringToReady, change one input, and let the event loop run before looking at the state,
 * since transitions are not made inside the setters.
 */
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>

#include <QElapsedTimer>
#include <QtTest>

namespace {

const DeviceIndex boardA(0xE4, 0x1001);
const DeviceIndex boardB(0xE4, 0x1002);
const DeviceIndex boardC(0xE5, 0x2001);

// Sets the flag for all three boards, so the result does not depend on what a fresh entry has as
// default.
BaseDeviceAppConfig configWith(const QSet<DeviceIndex> &enabled)
{
    BaseDeviceAppConfig config;
    for (const DeviceIndex &index : {boardA, boardB, boardC})
        config.findDevice(index).enabled = enabled.contains(index);
    return config;
}

// Lets every zero-timer pass run.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class ShortWaitFsm : public DeviceMgrFsm
{
protected:
    // Replaces the wait for missing boards in NotReady, so the move to Error can be tested
    // quickly.
    int notConnectedTimeoutMs() const override { return 50; }
};

// Returns true at once if the state is already current, so it does not prove that a transition
// took place. Tests that need this proof use a spy of their own.
bool waitForState(DeviceMgrFsm &fsm, FsmState state, int timeoutMs = 5000)
{
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    QElapsedTimer clock;
    clock.start();
    while (fsm.getState() != state && clock.elapsed() < timeoutMs)
        spy.wait(timeoutMs - int(clock.elapsed()));
    return fsm.getState() == state;
}

} // namespace

class tst_DeviceMgrFsm : public QObject
{
    Q_OBJECT

private slots:
    void readyOnceDeliveredAndConnected();
    void noEnabledBoardCountsAsConnected();
    void readyToNotReady_data();
    void readyToNotReady();
    void boardLostInRunState_data();
    void boardLostInRunState();
    void boardLostInRunningThatIsNotEnabled();
    void notReadyToErrorWhenNotConnectedInTime();
    void errorToReadyAfterOneSecond();
    void errorWaitsForConnection();
    void boardLeavingEnabledSetMustConnectAgain();
    void deviceDispatcherSubscription();

private:
    // Delivered with A and B enabled and both connected: Ready.
    bool bringToReady(DeviceMgrFsm &fsm);
};

bool tst_DeviceMgrFsm::bringToReady(DeviceMgrFsm &fsm)
{
    fsm.setConfig(0, configWith({boardA, boardB}));
    fsm.setDeviceConnected(boardA, true);
    fsm.setDeviceConnected(boardB, true);
    return waitForState(fsm, FsmState::Ready);
}

void tst_DeviceMgrFsm::readyOnceDeliveredAndConnected()
{
    DeviceMgrFsm fsm;
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    // The dispatcher's default cache, handed out at subscription, is no delivery.
    fsm.setConfig(-1, configWith({boardA, boardB}));
    fsm.setDeviceConnected(boardA, true);
    fsm.setDeviceConnected(boardB, true);
    settle();
    QVERIFY(!fsm.isConfigDelivered());
    QCOMPARE(fsm.getState(), FsmState::NotReady);

    // Board B is taken away before the delivery, so that the delivery meets one condition and
    // leaves the other open.
    fsm.setDeviceConnected(boardB, false);
    fsm.setConfig(0, configWith({boardA, boardB}));
    settle();
    QVERIFY(fsm.isConfigDelivered());
    QCOMPARE(fsm.getState(), FsmState::NotReady);
    // Shows that the machine did not even pass through another state, which getState alone would
    // not reveal.
    QVERIFY(spy.isEmpty());

    fsm.setDeviceConnected(boardB, true);
    QVERIFY(spy.wait());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().at(0).value<FsmState>(), FsmState::Ready);
    QCOMPARE(spy.first().at(1).value<FsmState>(), FsmState::NotReady);
}

void tst_DeviceMgrFsm::noEnabledBoardCountsAsConnected()
{
    DeviceMgrFsm fsm;
    // With no board enabled there is nothing to wait for, but the configuration must still be
    // delivered.
    fsm.setConfig(0, configWith({}));
    QVERIFY(waitForState(fsm, FsmState::Ready));
}

void tst_DeviceMgrFsm::readyToNotReady_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("board lost") << "lost";
    QTest::newRow("board enabled by the configuration") << "config";
    QTest::newRow("board enabled by the device list") << "list";
}

void tst_DeviceMgrFsm::readyToNotReady()
{
    QFETCH(QString, change);
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    // The board whose connection must bring Ready back: C when it is newly enabled without being
    // connected, A when it is the one lost.
    DeviceIndex missing = boardC;
    if (change == QLatin1String("lost")) {
        missing = boardA;
        fsm.setDeviceConnected(boardA, false);
    } else if (change == QLatin1String("config")) {
        fsm.setConfig(1, configWith({boardA, boardB, boardC}));
    } else {
        // The device list changes the enabled set without a new configuration delivery, and must
        // count just the same.
        fsm.setDeviceList(configWith({boardA, boardB, boardC}).getDeviceIndexEnabledMap());
    }
    QVERIFY(waitForState(fsm, FsmState::NotReady));
    fsm.setDeviceConnected(missing, true);
    QVERIFY(waitForState(fsm, FsmState::Ready));
}

void tst_DeviceMgrFsm::boardLostInRunState_data()
{
    // Requests that lead from Ready to the tested state. Running is reached through Starting, as
    // Ready does not grant it directly.
    QTest::addColumn<QList<FsmState>>("path");
    QTest::newRow("Preparing") << QList<FsmState>{FsmState::Preparing};
    QTest::newRow("Starting") << QList<FsmState>{FsmState::Starting};
    QTest::newRow("Running") << QList<FsmState>{FsmState::Starting, FsmState::Running};
    QTest::newRow("Stopping") << QList<FsmState>{FsmState::Starting, FsmState::Stopping};
}

void tst_DeviceMgrFsm::boardLostInRunState()
{
    QFETCH(QList<FsmState>, path);
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    for (FsmState state : path) {
        fsm.setRequestState(state);
        QVERIFY(waitForState(fsm, state));
    }
    // Created after the path has been walked, so its first entry is the reaction to the lost
    // board.
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setDeviceConnected(boardB, false);
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<FsmState>(), FsmState::Error);
    QCOMPARE(spy.first().at(1).value<FsmState>(), path.last());
}

void tst_DeviceMgrFsm::boardLostInRunningThatIsNotEnabled()
{
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    // Board C is connected first, so that losing it later is a real change and not a repeat of its
    // initial state.
    fsm.setDeviceConnected(boardC, true);
    fsm.setRequestState(FsmState::Starting);
    fsm.setRequestState(FsmState::Running);
    QVERIFY(waitForState(fsm, FsmState::Running));
    fsm.setDeviceConnected(boardC, false);
    settle();
    QCOMPARE(fsm.getState(), FsmState::Running);
}

void tst_DeviceMgrFsm::notReadyToErrorWhenNotConnectedInTime()
{
    ShortWaitFsm fsm;
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setConfig(0, configWith({boardA, boardB}));
    fsm.setDeviceConnected(boardA, true);
    // Board B is missing, so Ready is ruled out and the first signal can only come from the 50 ms
    // wait running out.
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<FsmState>(), FsmState::Error);
    QCOMPARE(spy.first().at(1).value<FsmState>(), FsmState::NotReady);
    // The late board still brings Ready, after the Error hold.
    fsm.setDeviceConnected(boardB, true);
    QVERIFY(waitForState(fsm, FsmState::Ready, 3000));
}

void tst_DeviceMgrFsm::errorToReadyAfterOneSecond()
{
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Error);
    QVERIFY(spy.wait());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(spy.wait(3000));
    // The clock starts only after the spy has seen Error, slightly later than the hold itself, so
    // 5 ms are allowed for the difference.
    QVERIFY2(clock.elapsed() >= DeviceMgrFsm::errorHoldMs - 5, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.at(1).at(0).value<FsmState>(), FsmState::Ready);
    QCOMPARE(spy.at(1).at(1).value<FsmState>(), FsmState::Error);
}

void tst_DeviceMgrFsm::errorWaitsForConnection()
{
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    fsm.setRequestState(FsmState::Starting);
    QVERIFY(waitForState(fsm, FsmState::Starting));
    fsm.setDeviceConnected(boardA, false);
    QVERIFY(waitForState(fsm, FsmState::Error));
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    // Waits 200 ms past the hold with board A still missing: the end of the hold must not bring
    // Ready on its own.
    QVERIFY(!spy.wait(DeviceMgrFsm::errorHoldMs + 200));
    QCOMPARE(fsm.getState(), FsmState::Error);
    // The hold has passed: the board's return alone brings Ready.
    fsm.setDeviceConnected(boardA, true);
    // The limit is kept short because the hold must not start again when the board returns.
    QVERIFY(spy.wait(200));
    QCOMPARE(fsm.getState(), FsmState::Ready);
}

void tst_DeviceMgrFsm::boardLeavingEnabledSetMustConnectAgain()
{
    DeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    fsm.setConfig(1, configWith({boardB}));
    // Leaving the enabled set drops the record of the connection within setConfig, before the
    // event loop runs.
    QVERIFY(!fsm.connectedDevices().contains(boardA));
    fsm.setConfig(2, configWith({boardA, boardB}));
    // If the old connection were remembered, board A would count as connected here although
    // nothing has reported it since it was enabled again.
    QVERIFY(!fsm.isDevicesConnected());
    QVERIFY(waitForState(fsm, FsmState::NotReady));
    fsm.setDeviceConnected(boardA, true);
    QVERIFY(waitForState(fsm, FsmState::Ready));
}

void tst_DeviceMgrFsm::deviceDispatcherSubscription()
{
    DeviceDispatcher dispatcher;
    DeviceMgrFsm fsm;
    dispatcher.subscribeDevices(&fsm);
    dispatcher.setDeviceList(configWith({boardC}).getDeviceIndexEnabledMap());
    // Runs the event loop before the check, so it does not matter whether the dispatcher hands the
    // list over directly or through a queued call.
    settle();
    QCOMPARE(fsm.enabledDevices(), QSet<DeviceIndex>{boardC});
}

QTEST_GUILESS_MAIN(tst_DeviceMgrFsm)
#include "tst_DeviceMgrFsm.moc"
