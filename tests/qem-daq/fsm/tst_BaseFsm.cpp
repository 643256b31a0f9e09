/*
 * Checks how BaseFsm turns requests and time-outs into transitions. setRequestState only queues a
 * request; a later pass of the event loop takes one from the queue, the grant rules accept or drop
 * it, and stateChanged carries the new and the old state. A state with a time-out goes to Error if
 * it is not left in time. The transition tests start from driveToReady, then attach a Recorder or
 * a signal spy, queue requests and compare the sequence seen. TimeoutFsm supplies time-outs chosen
 * by the test.
 */
#include <qem-daq/fsm/BaseFsm.h>

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <functional>

using Transition = QPair<FsmState, FsmState>; // new state, old state

namespace {

// A Qt message handler is a plain function and cannot capture anything, so the captured text and
// the handler to restore are kept at file level.
QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

// Passes each message on after storing it, so the test log stays complete while capturing.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedMessages << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// Both axes of the grant table: 9 states give 81 rows. A state missing here is not covered by that
// test.
const QList<FsmState> allStates = {FsmState::NotReady, FsmState::Error,       FsmState::Ready,
                                   FsmState::Preparing, FsmState::Starting,   FsmState::Running,
                                   FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};

// A machine whose time-outs the test sets per state.
class TimeoutFsm : public BaseFsm
{
public:
    // A state without an entry gives 0, which means no time-out.
    QMap<FsmState, int> timeouts;
    // Log of the states whose time-out was read, used to count the reads. Mutable because
    // stateTimeoutMs is const.
    mutable QList<FsmState> asked;

    int stateTimeoutMs(const FsmState &state) const override
    {
        asked << state;
        return timeouts.value(state, 0);
    }
};

// Every transition a receiver saw, in order.
class Recorder : public QObject
{
public:
    // The transition is stored before the reaction runs, so whatever the reaction requests can
    // only appear after it. The recorder is the context of the connection, which therefore ends
    // when the recorder is destroyed.
    explicit Recorder(BaseFsm *fsm, std::function<void(FsmState)> reaction = {})
    {
        connect(fsm, &BaseFsm::stateChanged, this, [this, reaction](FsmState state, FsmState old) {
            seen << Transition(state, old);
            if (reaction)
                reaction(state);
        });
    }
    QList<Transition> seen;
};

// Brings a fresh machine to Ready (NotReady grants only Error; Error grants Ready).
bool driveToReady(BaseFsm &fsm)
{
    // Both requests are queued before the event loop runs, and each is judged only when its turn
    // comes: Ready is granted because the machine is in Error by then. That gives two signals to
    // wait for.
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Error);
    fsm.setRequestState(FsmState::Ready);
    while (spy.size() < 2)
        if (!spy.wait(2000))
            return false;
    return fsm.getState() == FsmState::Ready;
}

} // namespace

class tst_BaseFsm : public QObject
{
    Q_OBJECT

private slots:
    void grantTable_data();
    void grantTable();
    void receiversSeeEveryStateInOrder();
    void oneTransitionPerPass();
    void refusedRequestChangesNothing_data();
    void refusedRequestChangesNothing();
    void timeoutGivesError();
    void timeoutReadAtEveryEntry();
    void queuedRequestBeforeExpiredTimeout();
    void defaultTimeouts_data();
    void defaultTimeouts();
    void requestFromAnotherThread();
    void printFsmInputListsStateAndRequests();
};

void tst_BaseFsm::grantTable_data()
{
    QTest::addColumn<FsmState>("from");
    QTest::addColumn<FsmState>("to");
    QTest::addColumn<bool>("granted");
    using S = FsmState;
    // Lists the granted pairs other than those leading to Error, which the loop below adds by
    // rule.
    const QList<QPair<S, S>> granted = {
        {S::Ready, S::Preparing},       {S::Ready, S::Starting},     {S::Ready, S::Calibrating},
        {S::Ready, S::AdcSerDesCalibrating},                          {S::Preparing, S::Starting},
        {S::Preparing, S::Stopping},    {S::Starting, S::Running},   {S::Starting, S::Stopping},
        {S::Running, S::Stopping},      {S::Stopping, S::Ready},     {S::Calibrating, S::Ready},
        {S::AdcSerDesCalibrating, S::Ready},                          {S::Error, S::Stopping},
        {S::Error, S::Ready},
    };
    for (S from : allStates) {
        for (S to : allStates) {
            // Error is granted from each of the other states, and a request for the current state
            // is refused, even Error to Error. Running to Error is therefore expected true without
            // being listed, while Ready to Running is false. The 14 listed pairs and 8 ways to
            // Error make 22 granted rows.
            const bool expected = from != to && (to == S::Error || granted.contains({from, to}));
            QTest::addRow("%s -> %s", qPrintable(fsmStateToString(from)), qPrintable(fsmStateToString(to)))
                << from << to << expected;
        }
    }
}

void tst_BaseFsm::grantTable()
{
    QFETCH(FsmState, from);
    QFETCH(FsmState, to);
    QFETCH(bool, granted);
    QCOMPARE(isFsmRequestGranted(from, to), granted);
}

void tst_BaseFsm::receiversSeeEveryStateInOrder()
{
    BaseFsm fsm;
    QVERIFY(driveToReady(fsm));
    // The first receiver drives a whole run from inside its handler, as a core does.
    Recorder driver(&fsm, [&fsm](FsmState state) {
        const FsmState before = fsm.getState();
        if (state == FsmState::Starting)
            fsm.setRequestState(FsmState::Running);
        else if (state == FsmState::Running)
            fsm.setRequestState(FsmState::Stopping);
        else if (state == FsmState::Stopping)
            fsm.setRequestState(FsmState::Ready);
        // A request made inside a handler must only be queued. If it changed the state on the
        // spot, receivers called after this one would see Running before Starting.
        QCOMPARE(fsm.getState(), before);
    });
    // Connected after the driver, so it is called second for each signal; it is the receiver that
    // would notice a nested transition.
    Recorder later(&fsm);
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Starting);
    // The event loop has not run since the request, so the state is still the old one.
    QCOMPARE(fsm.getState(), FsmState::Ready);
    while (spy.size() < 4)
        QVERIFY(spy.wait());
    const QList<Transition> expected = {{FsmState::Starting, FsmState::Ready},
                                        {FsmState::Running, FsmState::Starting},
                                        {FsmState::Stopping, FsmState::Running},
                                        {FsmState::Ready, FsmState::Stopping}};
    QCOMPARE(driver.seen, expected);
    QCOMPARE(later.seen, expected);
    QCOMPARE(fsm.currentState, FsmState::Ready);
}

void tst_BaseFsm::oneTransitionPerPass()
{
    BaseFsm fsm;
    QVERIFY(driveToReady(fsm));
    QList<FsmState> queuedAtStarting;
    Recorder recorder(&fsm, [&](FsmState state) {
        if (state == FsmState::Starting)
            queuedAtStarting = fsm.queuedRequests();
    });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Starting);
    fsm.setRequestState(FsmState::Running);
    // Running would be refused in Ready, yet it is queued here: requests are judged when taken,
    // not when made.
    QCOMPARE(fsm.queuedRequests(), (QList<FsmState>{FsmState::Starting, FsmState::Running}));
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    // When the handler for Starting ran, Running was still in the queue, so one pass had taken one
    // request only.
    QCOMPARE(queuedAtStarting, QList<FsmState>{FsmState::Running});
    QCOMPARE(fsm.getState(), FsmState::Running);
}

void tst_BaseFsm::refusedRequestChangesNothing_data()
{
    // Each of these is refused in Ready: the state itself, two that Ready does not lead to, and
    // NotReady, which no state grants.
    QTest::addColumn<FsmState>("refused");
    QTest::newRow("current state") << FsmState::Ready;
    QTest::newRow("skipping Starting") << FsmState::Running;
    QTest::newRow("Stopping from Ready") << FsmState::Stopping;
    QTest::newRow("NotReady") << FsmState::NotReady;
}

void tst_BaseFsm::refusedRequestChangesNothing()
{
    QFETCH(FsmState, refused);
    BaseFsm fsm;
    QVERIFY(driveToReady(fsm));
    Recorder recorder(&fsm);
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(refused);
    // A granted request queued behind it shows that the refused one made no transition.
    fsm.setRequestState(FsmState::Preparing);
    QVERIFY(spy.wait());
    QCOMPARE(recorder.seen, (QList<Transition>{{FsmState::Preparing, FsmState::Ready}}));
    // A refused request is dropped, not kept for a later state that might grant it.
    QVERIFY(fsm.queuedRequests().isEmpty());
}

void tst_BaseFsm::timeoutGivesError()
{
    TimeoutFsm fsm;
    fsm.timeouts[FsmState::Starting] = 20;
    QVERIFY(driveToReady(fsm));
    Recorder recorder(&fsm);
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    QElapsedTimer clock;
    clock.start();
    fsm.setRequestState(FsmState::Starting);
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    // The clock was started before Starting was requested, so a smaller value would mean that the
    // time-out fired early.
    QVERIFY(clock.elapsed() >= 20);
    QCOMPARE(recorder.seen, (QList<Transition>{{FsmState::Starting, FsmState::Ready},
                                               {FsmState::Error, FsmState::Starting}}));
}

void tst_BaseFsm::timeoutReadAtEveryEntry()
{
    TimeoutFsm fsm;
    QVERIFY(driveToReady(fsm));
    // Starting first without a time-out, then, after a change, with one.
    Recorder recorder(&fsm, [&fsm](FsmState state) {
        if (state == FsmState::Stopping)
            fsm.setRequestState(FsmState::Ready);
    });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Starting);
    fsm.setRequestState(FsmState::Stopping);
    // The three transitions are Starting, Stopping and, through the reaction, Ready.
    while (spy.size() < 3)
        QVERIFY(spy.wait());
    QCOMPARE(fsm.getState(), FsmState::Ready);
    // driveToReady does not pass through Starting, so this one read belongs to the single entry.
    QCOMPARE(fsm.asked.count(FsmState::Starting), 1);

    // Changed while in Ready, so it can take effect only if the value is read again on the next
    // entry. That entry and the time-out bring the count of transitions from 3 to 5.
    fsm.timeouts[FsmState::Starting] = 10;
    fsm.setRequestState(FsmState::Starting);
    while (spy.size() < 5)
        QVERIFY(spy.wait());
    QCOMPARE(fsm.asked.count(FsmState::Starting), 2);
    QCOMPARE(recorder.seen.last(), Transition(FsmState::Error, FsmState::Starting));
}

void tst_BaseFsm::queuedRequestBeforeExpiredTimeout()
{
    TimeoutFsm fsm;
    fsm.timeouts[FsmState::Starting] = 1;
    QVERIFY(driveToReady(fsm));
    Recorder recorder(&fsm, [&fsm](FsmState state) {
        if (state != FsmState::Starting)
            return;
        fsm.setRequestState(FsmState::Running);
        // Outlast the time-out before the event loop runs again, so both are due on the next pass.
        QElapsedTimer clock;
        clock.start();
        // Spins instead of waiting in an event loop, which would let the machine process the queue
        // and spoil the case. After 5 ms the 1 ms time-out has expired while Running is still
        // queued; the request must win.
        while (clock.elapsed() < 5) {
        }
    });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    fsm.setRequestState(FsmState::Starting);
    while (spy.size() < 2)
        QVERIFY(spy.wait());
    QCOMPARE(recorder.seen.at(1), Transition(FsmState::Running, FsmState::Starting));
    // Running has no time-out: nothing follows.
    QVERIFY(!spy.wait(50));
    // A Starting time-out that outlived its state would have moved the machine to Error during the
    // 50 ms.
    QCOMPARE(fsm.getState(), FsmState::Running);
}

void tst_BaseFsm::defaultTimeouts_data()
{
    // Row values are in milliseconds; 0 marks a state the machine may stay in without limit.
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<int>("timeout");
    QTest::newRow("NotReady") << FsmState::NotReady << 0;
    QTest::newRow("Error") << FsmState::Error << 0;
    QTest::newRow("Ready") << FsmState::Ready << 0;
    QTest::newRow("Preparing") << FsmState::Preparing << 10000;
    QTest::newRow("Starting") << FsmState::Starting << 10000;
    QTest::newRow("Running") << FsmState::Running << 0;
    QTest::newRow("Stopping") << FsmState::Stopping << 10000;
    QTest::newRow("Calibrating") << FsmState::Calibrating << 60000;
    QTest::newRow("AdcSerDesCalibrating") << FsmState::AdcSerDesCalibrating << 60000;
}

void tst_BaseFsm::defaultTimeouts()
{
    QFETCH(FsmState, state);
    QFETCH(int, timeout);
    QCOMPARE(BaseFsm().stateTimeoutMs(state), timeout);
}

void tst_BaseFsm::requestFromAnotherThread()
{
    BaseFsm fsm;
    QVERIFY(driveToReady(fsm));
    QThread *handlerThread = nullptr;
    connect(&fsm, &BaseFsm::stateChanged, this, [&handlerThread] { handlerThread = QThread::currentThread(); });
    QSignalSpy spy(&fsm, &BaseFsm::stateChanged);
    // QThread::create gives a thread without a parent, so the unique_ptr deletes it. The lambda
    // uses the local machine by reference, which holds because the thread is joined before the
    // test goes on.
    std::unique_ptr<QThread> requester(QThread::create([&fsm] { fsm.setRequestState(FsmState::Starting); }));
    requester->start();
    QVERIFY(requester->wait(5000));
    // The requesting thread has finished by now, so the transition must come from this thread's
    // event loop taking the queued request.
    QVERIFY(spy.wait());
    QCOMPARE(fsm.getState(), FsmState::Starting);
    QCOMPARE(handlerThread, QThread::currentThread());
}

void tst_BaseFsm::printFsmInputListsStateAndRequests()
{
    BaseFsm fsm;
    fsm.setObjectName(QStringLiteral("TestFsm"));
    QVERIFY(driveToReady(fsm));
    // The event loop is not run after these two requests, so the printed state is still Ready and
    // both are listed in order.
    fsm.setRequestState(FsmState::Starting);
    fsm.setRequestState(FsmState::Running);
    capturedMessages.clear();
    // Installed just around the call, so no other output is captured, and put back before the
    // check, whose failure would leave the function early.
    previousHandler = qInstallMessageHandler(captureMessages);
    fsm.printFsmInput();
    qInstallMessageHandler(previousHandler);
    QVERIFY2(capturedMessages.contains(
                 QStringLiteral("[TestFsm] state Ready; queued requests: [Starting, Running]; held request: none")),
             qPrintable(capturedMessages.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_BaseFsm)
#include "tst_BaseFsm.moc"
