// The run logic: when a run counts as finished, and how the controller follows runs and boards.

#include <qem-daq/rc/RunLogicController.h>

#include <QtTest>

namespace {

// Limit and switch are separate arguments, so a row can hold a limit that would be met while its
// switch is off.
RunLogicConfig runLogic(bool timeEn, quint32 time, bool countEn, quint32 count)
{
    RunLogicConfig config;
    config.timeLimitEn = timeEn;
    config.timeLimit = time;
    config.countLimitEn = countEn;
    config.countLimit = count;
    return config;
}

// The controller takes a whole configuration document, so the run logic is wrapped in one and the
// rest keeps its defaults.
BaseDeviceAppConfig document(const RunLogicConfig &logic)
{
    BaseDeviceAppConfig config;
    config.commonConfig.runLogicConfig = logic;
    return config;
}

// Boards differ here only by serial number. With std::nullopt the evNumStatus optional stays
// empty, which is not the same as a board reporting event number 0.
ModularDeviceStatus boardStatus(quint64 serial, std::optional<quint64> evNum)
{
    ModularDeviceStatus status;
    status.connected = true;
    status.index = DeviceIndex(0xD0, serial);
    if (evNum) {
        status.evNumStatus = EvNumStatus();
        status.evNumStatus->evNum = *evNum;
    }
    return status;
}

} // namespace

// evaluate() checks the pure calculation from given numbers. The other tests drive a controller
// through its setters and state changes, and watch both its status and its signal.
class tst_RunLogicController : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void countLimitFollowsTheSlowestBoard();
    void timeLimitEndsRun();
    void leavingRunningResets();
    void configChangeDuringRun();
    void noChangeNoSignal();
};

void tst_RunLogicController::evaluate_data()
{
    QTest::addColumn<RunLogicConfig>("config");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<quint64>("events");
    QTest::addColumn<bool>("timeFinished");
    QTest::addColumn<bool>("countFinished");
    QTest::addColumn<bool>("allFinished");

    // 60 s and 100 events would meet both limits of 10, but neither is switched on. With no active
    // limit allFinished must be false, so an unlimited run never counts as finished.
    QTest::newRow("no limit") << runLogic(false, 10, false, 10) << true << qint64(60000) << quint64(100) << false
                              << false << false;
    // The limit is in seconds and the elapsed time in milliseconds: 9999 ms is still short of 10
    // s, and the next row's 10000 ms meets it.
    QTest::newRow("time not reached") << runLogic(true, 10, false, 0) << true << qint64(9999) << quint64(0) << false
                                      << false << false;
    QTest::newRow("time reached exactly") << runLogic(true, 10, false, 0) << true << qint64(10000) << quint64(0)
                                          << true << false << true;
    // An enabled limit of 0 must not end the run at once, although any elapsed time is at least 0.
    QTest::newRow("time limit 0 is no limit") << runLogic(true, 0, false, 0) << true << qint64(5000) << quint64(0)
                                              << false << false << false;
    QTest::newRow("count reached") << runLogic(false, 0, true, 50) << true << qint64(0) << quint64(50) << false
                                   << true << true;
    QTest::newRow("count not reached") << runLogic(false, 0, true, 50) << true << qint64(99999) << quint64(49)
                                       << false << false << false;
    QTest::newRow("count limit 0 is no limit") << runLogic(false, 0, true, 0) << true << qint64(0) << quint64(5)
                                               << false << false << false;
    // With two active limits both must be met: 1000 ms meets the 1 s limit, but 10 of 50 events
    // leaves the run unfinished.
    QTest::newRow("both, only time") << runLogic(true, 1, true, 50) << true << qint64(1000) << quint64(10) << true
                                     << false << false;
    QTest::newRow("both, only count") << runLogic(true, 100, true, 50) << true << qint64(1000) << quint64(50)
                                      << false << true << false;
    QTest::newRow("both reached") << runLogic(true, 1, true, 50) << true << qint64(1000) << quint64(50) << true
                                  << true << true;
    // Both numbers are past their limits of 1, so only the missing arming keeps every flag false.
    QTest::newRow("not armed") << runLogic(true, 1, true, 1) << false << qint64(5000) << quint64(5) << false << false
                               << false;
    // The limit is 4294967295 s, or 4294967295000 ms, and the elapsed time is 1 ms less. The
    // product does not fit in 32 bits, so a narrower calculation would wrap and report a finish
    // far too early.
    QTest::newRow("largest limits") << runLogic(true, 0xFFFFFFFF, false, 0) << true << qint64(4294967294999LL)
                                    << quint64(0) << false << false << false;
}

void tst_RunLogicController::evaluate()
{
    QFETCH(RunLogicConfig, config);
    QFETCH(bool, armed);
    QFETCH(qint64, elapsedMs);
    QFETCH(quint64, events);
    QFETCH(bool, timeFinished);
    QFETCH(bool, countFinished);
    QFETCH(bool, allFinished);

    const RunLogicMultiStatus status = evaluateRunLogic(config, armed, elapsedMs, events);
    QCOMPARE(status.armed, armed);
    QCOMPARE(status.time.finished, timeFinished);
    QCOMPARE(status.count.finished, countFinished);
    QCOMPARE(status.allFinished(), allFinished);
    // Whole seconds are reported, rounded down: 9999 ms gives 9. Unarmed, both values read 0
    // whatever was passed in.
    QCOMPARE(status.time.value, armed ? quint64(elapsedMs / 1000) : quint64(0));
    QCOMPARE(status.count.value, armed ? events : quint64(0));
}

void tst_RunLogicController::countLimitFollowsTheSlowestBoard()
{
    RunLogicController controller;
    QSignalSpy changes(&controller, &RunLogicController::runLogicStatusChanged);
    controller.setConfig(1, document(runLogic(false, 0, true, 100)));

    // Before the run nothing is counted.
    controller.setDeviceStatus(boardStatus(1, 5000));
    QCOMPARE(controller.status().count.value, quint64(0));

    // The new state comes first, the old one second. Entering Running arms the logic.
    controller.onFsmStateChange(FsmState::Running, FsmState::Starting);
    QVERIFY(controller.status().armed);
    controller.setDeviceStatus(boardStatus(1, 1000));
    controller.setDeviceStatus(boardStatus(2, 10));
    controller.setDeviceStatus(boardStatus(3, std::nullopt)); // no event number: not counted
    controller.setDeviceStatus(boardStatus(1, 1150));
    controller.setDeviceStatus(boardStatus(2, 60));
    // Each board counts from the first number it reports in this run: board 1 has 1150 - 1000 =
    // 150, board 2 has 60 - 10 = 50. The smaller counts, so the limit of 100 is met only when
    // every counted board has reached it.
    QCOMPARE(controller.status().count.value, quint64(50));
    QVERIFY(!controller.allFinished());

    // Board 2 now has 110 - 10 = 100, which meets the limit exactly; board 1 stays at 150.
    controller.setDeviceStatus(boardStatus(2, 110));
    QCOMPARE(controller.status().count.value, quint64(100));
    QVERIFY(controller.allFinished());
    QVERIFY(changes.last().at(0).value<RunLogicMultiStatus>().allFinished());

    // An event number that goes back restarts that board's count instead of wrapping round.
    controller.setDeviceStatus(boardStatus(2, 3));
    // Against the old start of 10, an unsigned 3 - 10 would be a huge count and keep the run
    // finished. With 3 as the new start the board has 0, and the finish is withdrawn.
    QCOMPARE(controller.status().count.value, quint64(0));
    QVERIFY(!controller.allFinished());
}

void tst_RunLogicController::timeLimitEndsRun()
{
    RunLogicController controller;
    controller.setConfig(1, document(runLogic(true, 1, false, 0)));
    // Created after setConfig, so the count of signals starts with the state change.
    QSignalSpy changes(&controller, &RunLogicController::runLogicStatusChanged);
    QElapsedTimer clock;
    // Started before the controller is armed, so this clock can't show less time than the
    // controller has measured, and the check for 1000 ms below holds.
    clock.start();
    controller.onFsmStateChange(FsmState::Running, FsmState::Starting);
    // Arming is signalled from within the call; no event loop has run yet.
    QCOMPARE(changes.count(), 1);
    QVERIFY(!controller.allFinished());

    // No further call is made: the controller has to notice the time limit itself while the event
    // loop runs here.
    QVERIFY(changes.wait(3000));
    QVERIFY(clock.elapsed() >= 1000);
    const auto status = changes.last().at(0).value<RunLogicMultiStatus>();
    QVERIFY(status.allFinished());
    QCOMPARE(status.time.value, quint64(1));
    QVERIFY(controller.allFinished());
}

void tst_RunLogicController::leavingRunningResets()
{
    RunLogicController controller;
    controller.setConfig(1, document(runLogic(false, 0, true, 10)));
    controller.onFsmStateChange(FsmState::Running, FsmState::Starting);
    controller.setDeviceStatus(boardStatus(1, 0));
    // The first report set the start at 0, so this one gives 10 events and meets the limit.
    controller.setDeviceStatus(boardStatus(1, 10));
    QVERIFY(controller.allFinished());

    QSignalSpy changes(&controller, &RunLogicController::runLogicStatusChanged);
    controller.onFsmStateChange(FsmState::Stopping, FsmState::Running);
    // Finish and arming are cleared together, in a single signal.
    QCOMPARE(changes.count(), 1);
    QVERIFY(!controller.allFinished());
    QVERIFY(!controller.status().armed);

    // The next run counts afresh: the last run's numbers are not carried over.
    controller.onFsmStateChange(FsmState::Running, FsmState::Starting);
    // Measured from the last run's start of 0 this would be 12 events, past the limit of 10. As
    // the first report of the new run it is the new start, so the count is 0.
    controller.setDeviceStatus(boardStatus(1, 12));
    QCOMPARE(controller.status().count.value, quint64(0));
    QVERIFY(!controller.allFinished());
}

void tst_RunLogicController::configChangeDuringRun()
{
    RunLogicController controller;
    controller.setConfig(1, document(runLogic(false, 0, true, 100)));
    controller.onFsmStateChange(FsmState::Running, FsmState::Starting);
    controller.setDeviceStatus(boardStatus(1, 0));
    controller.setDeviceStatus(boardStatus(1, 60));
    QVERIFY(!controller.allFinished());

    // The 60 events counted so far are kept and judged by the new limit of 50, without waiting for
    // another board report.
    controller.setConfig(2, document(runLogic(false, 0, true, 50)));
    QVERIFY(controller.allFinished());
    // Switching the limit off withdraws the finish, though 60 events still exceed the 50 left in
    // the configuration.
    controller.setConfig(3, document(runLogic(false, 0, false, 50)));
    QVERIFY(!controller.allFinished());
}

void tst_RunLogicController::noChangeNoSignal()
{
    RunLogicController controller;
    QSignalSpy changes(&controller, &RunLogicController::runLogicStatusChanged);
    // None of these three calls enters Running, so the status stays as it was and listeners hear
    // nothing.
    controller.setConfig(1, document(RunLogicConfig()));
    controller.onFsmStateChange(FsmState::Ready, FsmState::NotReady);
    controller.setDeviceStatus(boardStatus(1, 7));
    QCOMPARE(changes.count(), 0);
}

QTEST_GUILESS_MAIN(tst_RunLogicController)
#include "tst_RunLogicController.moc"
