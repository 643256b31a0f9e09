// The digitizer program's state machine: 180 s in Calibrating, the calibrating machine's time-outs
// everywhere else.

#include <qem-daq/fsm/KivraSystemFsm.h>

#include <QtTest>

class TestKivraSystemFsm : public QObject
{
    Q_OBJECT

private slots:
    void stateTimeouts_data();
    void stateTimeouts();
};

// Times are in milliseconds; 0 means the state has no time-out.
void TestKivraSystemFsm::stateTimeouts_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("Calibrating") << FsmState::Calibrating << 180000;
    QTest::newRow("AdcSerDesCalibrating") << FsmState::AdcSerDesCalibrating << 60000;
    QTest::newRow("Starting") << FsmState::Starting << 10000;
    QTest::newRow("Stopping") << FsmState::Stopping << 10000;
    QTest::newRow("Ready") << FsmState::Ready << 0;
    QTest::newRow("Running") << FsmState::Running << 0;
}

void TestKivraSystemFsm::stateTimeouts()
{
    QFETCH(FsmState, state);
    QFETCH(int, timeoutMs);
    KivraSystemFsm fsm;
    AdcDeviceMgrFsm base;
    QCOMPARE(fsm.stateTimeoutMs(state), timeoutMs);
    // Calibrating is the one tested state with a value of its own. The others are also compared
    // with AdcDeviceMgrFsm itself, so a change of its time-outs that is not followed here makes
    // the test fail even if the table still matches.
    if (state != FsmState::Calibrating)
        QCOMPARE(fsm.stateTimeoutMs(state), base.stateTimeoutMs(state));
}

QTEST_GUILESS_MAIN(TestKivraSystemFsm)
#include "tst_KivraSystemFsm.moc"
