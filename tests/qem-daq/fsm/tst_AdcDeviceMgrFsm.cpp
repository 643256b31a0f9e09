/*
 * Checks when AdcDeviceMgrFsm grants a Ready request made during a calibration: the request is
 * held until both enabled boards have reported the key of that calibration. Each test brings the
 * machine to Ready with bringToReady, then attaches a CoreStandIn, which answers entry into a
 * calibration state by setting the main key and requesting Ready. Board reports go in through
 * setDevCalKey, either from inside that handler or later from the test. A report of -1 or an
 * expired time-out must lead to Error instead. Transitions happen only while the event loop runs,
 * so the tests wait on signals or call settle before they look at the state.
 */
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

namespace {

const DeviceIndex boardA(0xD0, 0x11);
const DeviceIndex boardB(0xD0, 0x12);
const DeviceIndex boardOff(0xD0, 0x13);

// Writes the flag for all three boards, so a board left out of the set is explicitly disabled
// instead of keeping its default.
BaseDeviceAppConfig configWith(const QSet<DeviceIndex> &enabled)
{
    BaseDeviceAppConfig config;
    for (const DeviceIndex &index : {boardA, boardB, boardOff})
        config.findDevice(index).enabled = enabled.contains(index);
    return config;
}

// Used before checks that nothing has happened. Ten passes let a chain of queued steps run to its
// end, where a single pass could stop after the first step and hide a wrong transition.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

class ShortCalibrationFsm : public AdcDeviceMgrFsm
{
public:
    // Shortens the two calibration states only; the other states keep the inherited values, so
    // bringToReady behaves as it does with the real class.
    int stateTimeoutMs(const FsmState &state) const override
    {
        return state == FsmState::Calibrating || state == FsmState::AdcSerDesCalibrating
            ? 50
            : AdcDeviceMgrFsm::stateTimeoutMs(state);
    }
};

// Does what a core does on entering a calibration state: a new main key, the boards told to
// calibrate (onStart, where boards may answer at once), then Ready requested.
class CoreStandIn : public QObject
{
public:
    CoreStandIn(AdcDeviceMgrFsm *fsm, std::function<void(ConfigKey)> onStart = {})
    {
        connect(fsm, &BaseFsm::stateChanged, this, [this, fsm, onStart](FsmState state) {
            if (state != FsmState::Calibrating && state != FsmState::AdcSerDesCalibrating)
                return;
            ++calKey;
            // The key is set before onStart runs, so a board that answers at once is already
            // reporting against the new calibration.
            fsm->setMainCalKey(calKey);
            if (onStart)
                onStart(calKey);
            fsm->setRequestState(FsmState::Ready);
        });
    }
    // Key of the latest calibration. It is raised before use, so the first calibration has key 0.
    ConfigKey calKey = -1;
};

// Compares the current state after each signal, so passing through other states only continues the
// wait. A state that was entered and left again before wait returned is not noticed.
bool waitForState(BaseFsm &fsm, FsmState state, int timeoutMs = 5000)
{
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    QElapsedTimer clock;
    clock.start();
    while (fsm.getState() != state && clock.elapsed() < timeoutMs)
        spy.wait(timeoutMs - int(clock.elapsed()));
    return fsm.getState() == state;
}

// No request is made here: the delivered configuration and the two connections are enough.
// boardOff stays disabled and unconnected, and must not hold the machine back.
bool bringToReady(AdcDeviceMgrFsm &fsm)
{
    fsm.setConfig(0, configWith({boardA, boardB}));
    fsm.setDeviceConnected(boardA, true);
    fsm.setDeviceConnected(boardB, true);
    return waitForState(fsm, FsmState::Ready);
}

} // namespace

class tst_AdcDeviceMgrFsm : public QObject
{
    Q_OBJECT

private slots:
    void readyHeldUntilEveryBoardReported_data();
    void readyHeldUntilEveryBoardReported();
    void reportsBeforeReadyRequestCount();
    void keysOfAnEarlierCalibrationForgotten();
    void failedBoardGivesError_data();
    void failedBoardGivesError();
    void timeoutGivesError();
};

void tst_AdcDeviceMgrFsm::readyHeldUntilEveryBoardReported_data()
{
    QTest::addColumn<FsmState>("calibration");
    QTest::newRow("Calibrating") << FsmState::Calibrating;
    QTest::newRow("AdcSerDesCalibrating") << FsmState::AdcSerDesCalibrating;
}

void tst_AdcDeviceMgrFsm::readyHeldUntilEveryBoardReported()
{
    QFETCH(FsmState, calibration);
    AdcDeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    // Board A answers inside the start, before the core asks for Ready.
    CoreStandIn core(&fsm, [&fsm](ConfigKey key) { fsm.setDevCalKey(boardA, key); });
    fsm.setRequestState(calibration);
    QVERIFY(waitForState(fsm, calibration));
    // Lets the machine take the Ready request from its queue, so the next checks show a request
    // that is held and not one still waiting its turn.
    settle();
    QCOMPARE(fsm.getState(), calibration);
    QCOMPARE(fsm.heldRequest(), std::optional<FsmState>(FsmState::Ready));

    // A key of another calibration does not count.
    fsm.setDevCalKey(boardB, core.calKey + 7);
    settle();
    QCOMPARE(fsm.getState(), calibration);

    // Created only now, so its first entry is the transition that board B's matching key releases.
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setDevCalKey(boardB, core.calKey);
    QVERIFY(spy.wait());
    QCOMPARE(spy.first().at(0).value<FsmState>(), FsmState::Ready);
    QCOMPARE(spy.first().at(1).value<FsmState>(), calibration);
    QVERIFY(!fsm.heldRequest());
}

void tst_AdcDeviceMgrFsm::reportsBeforeReadyRequestCount()
{
    AdcDeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    // The disabled board never reports; both enabled ones answer at once.
    CoreStandIn core(&fsm, [&fsm](ConfigKey key) {
        fsm.setDevCalKey(boardA, key);
        fsm.setDevCalKey(boardB, key);
    });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Calibrating);
    // The first entry is Calibrating, the second must be Ready.
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    QCOMPARE(spy.at(1).at(0).value<FsmState>(), FsmState::Ready);
    // Key 0 shows that calibration was entered once.
    QCOMPARE(core.calKey, 0);
}

void tst_AdcDeviceMgrFsm::keysOfAnEarlierCalibrationForgotten()
{
    AdcDeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    // Without onStart the boards stay silent, so the reports made below by the test are the only
    // ones.
    CoreStandIn core(&fsm);
    // Reports left over from before the calibration carry the key the next one will use.
    fsm.setDevCalKey(boardA, 0);
    fsm.setDevCalKey(boardB, 0);
    fsm.setRequestState(FsmState::Calibrating);
    QVERIFY(waitForState(fsm, FsmState::Calibrating));
    // Had the early reports survived, both would match key 0 and the machine would be in Ready by
    // now.
    settle();
    QCOMPARE(fsm.getState(), FsmState::Calibrating);
    QVERIFY(fsm.reportedCalKeys().isEmpty());
    fsm.setDevCalKey(boardA, 0);
    fsm.setDevCalKey(boardB, 0);
    QVERIFY(waitForState(fsm, FsmState::Ready));
}

void tst_AdcDeviceMgrFsm::failedBoardGivesError_data()
{
    QTest::addColumn<bool>("beforeReadyRequest");
    QTest::newRow("failure reported at once") << true;
    QTest::newRow("failure while Ready is held") << false;
}

void tst_AdcDeviceMgrFsm::failedBoardGivesError()
{
    QFETCH(bool, beforeReadyRequest);
    AdcDeviceMgrFsm fsm;
    QVERIFY(bringToReady(fsm));
    CoreStandIn core(&fsm, [&](ConfigKey key) {
        fsm.setDevCalKey(boardA, key);
        if (beforeReadyRequest)
            fsm.setDevCalKey(boardB, -1);
    });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Calibrating);
    QVERIFY(spy.wait());
    // In the first row the failure arrived inside the handler, ahead of the Ready request. In the
    // second, Ready is first seen to be held for the missing board B, and only then does the
    // failure come in.
    if (!beforeReadyRequest) {
        settle();
        QCOMPARE(fsm.getState(), FsmState::Calibrating);
        fsm.setDevCalKey(boardB, -1);
    }
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    QCOMPARE(spy.at(1).at(0).value<FsmState>(), FsmState::Error);
    QCOMPARE(spy.at(1).at(1).value<FsmState>(), FsmState::Calibrating);
}

void tst_AdcDeviceMgrFsm::timeoutGivesError()
{
    ShortCalibrationFsm fsm;
    QVERIFY(bringToReady(fsm));
    // Board B never answers, so Ready stays held. Holding the request must not stop the 50 ms
    // time-out from ending the calibration.
    CoreStandIn core(&fsm, [&fsm](ConfigKey key) { fsm.setDevCalKey(boardA, key); });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::AdcSerDesCalibrating);
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    QCOMPARE(spy.at(1).at(0).value<FsmState>(), FsmState::Error);
    QCOMPARE(spy.at(1).at(1).value<FsmState>(), FsmState::AdcSerDesCalibrating);
}

QTEST_GUILESS_MAIN(tst_AdcDeviceMgrFsm)
#include "tst_AdcDeviceMgrFsm.moc"
