// The run sequence every program walks: its steps called in order on the way to Running, a stop
// from each state, a step the state machine fails (Error and what it ends), and the calibration
// steps with their key. A small core records its hooks and the run flags it sends, in one list
// with the states the machine enters.

#include "MessageCapture.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/config/ProgramConfigIndex.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/BaseFsm.h>
#include <qem-daq/rc/RunDocument.h>

#include <QSignalSpy>
#include <QtTest>

namespace {

// Grants what a state machine grants, reaches Ready by itself, and holds the request for Running
// while told to (a step the boards do not finish), with a short Starting time-out then.
class SequenceFsm : public BaseFsm
{
public:
    // Asks for an evaluation at once, so that automaticTransition can take the machine out of
    // NotReady without a request from a test.
    explicit SequenceFsm(QObject *parent) : BaseFsm(parent) { scheduleEvaluation(); }
    bool holdRunning = false;
    int stateTimeoutMs(const FsmState &state) const override
    {
        // The 50 ms limit applies to Starting while Running is held, so failedStepGivesError
        // reaches Error quickly; otherwise the answer is 0.
        return holdRunning && state == FsmState::Starting ? 50 : 0;
    }

protected:
    Decision decideRequest(FsmState from, FsmState to) const override
    {
        // Holding concerns the request for Running alone. Requests for other states, such as Error
        // or Stopping, are still decided by BaseFsm.
        if (holdRunning && to == FsmState::Running)
            return Decision::Hold;
        return BaseFsm::decideRequest(from, to);
    }
    std::optional<FsmState> automaticTransition() const override
    {
        // Ready is offered from NotReady only. A return to Ready after Stopping or a calibration
        // does not come from here.
        if (getState() == FsmState::NotReady)
            return FsmState::Ready;
        return std::nullopt;
    }
};

class SequenceCore : public ReadoutAppCore
{
    Q_OBJECT
public:
    // The sequence gets pointers to config, program and calKey, which are members of this same
    // object, so a test can read or change them while the sequence uses them.
    explicit SequenceCore(FsmState firstStep, ErrorEndsRun errorEndsRun = ErrorEndsRun::UnlessFromNotReady)
    {
        fsm = new SequenceFsm(this);
        ModularDeviceConfig board;
        board.index = DeviceIndex(0xD8, 1);
        board.enabled = true;
        config.deviceConfigs.insert(board.index, board);
        RunSequence run;
        run.firstStep = firstStep;
        run.runConfig = &config;
        run.program = &program;
        run.errorEndsRun = errorEndsRun;
        run.calibrationKey = &calKey;
        setRunSequence(run);
        // The state first, then what the sequence does on entering it.
        connect(fsm, &BaseFsm::stateChanged, this, [this](FsmState state) { events << fsmStateToString(state); });
        // Qt calls directly connected slots in the order of connection. Connected before the
        // recorder above, this would put "prepare" ahead of "Preparing" and break the expected
        // lists.
        connect(fsm, &BaseFsm::stateChanged, this, &SequenceCore::onFsmStateChange);
        // Records which way the flags went from the configuration that was sent, not from the
        // member config, so the list shows what a receiver gets.
        connect(this, &ReadoutAppCore::configChanged, this, [this](const BaseDeviceAppConfig &sent) {
            events << (sent.isRun() ? QStringLiteral("flags set") : QStringLiteral("flags cleared"));
        });
        connect(this, &BaseAppCore::runDocumentToRc, this, [this] { events << QStringLiteral("document"); });
    }

    using ReadoutAppCore::ErrorEndsRun;
    using ReadoutAppCore::requestRunStart;
    using ReadoutAppCore::requestState;

    SequenceFsm *fsm = nullptr;
    BaseDeviceAppConfig config;
    ProgramConfigIndex program;
    // Starts at -1 because the key is advanced before use: calibrationSteps expects 0 for the
    // first calibration and 1 for the second, whatever its kind.
    ConfigKey calKey = -1;
    QStringList events;
    // A request made from inside the step of that state, as a stop that arrives meanwhile.
    FsmState stepState = FsmState::NotReady;
    // step() is called for Preparing and Starting only, so the NotReady default of stepState
    // matches neither and no request is made unless a test sets both fields.
    FsmState requestInStep = FsmState::NotReady;

protected:
    void prepareRun() override { step(FsmState::Preparing, QStringLiteral("prepare")); }
    void beforeRunStart() override { step(FsmState::Starting, QStringLiteral("before start")); }
    void reportRunStarted() override
    {
        // Recorded before the base version runs, so "report" stands ahead of whatever the base
        // sends, as the expected "report", "document" needs.
        events << QStringLiteral("report");
        ReadoutAppCore::reportRunStarted();
    }
    // Both calibration hooks just note their key and return, with no work left pending.
    void beginCalibration(const ConfigKey &key) override { events << QStringLiteral("calibrate %1").arg(key); }
    void beginSerDesCalibration(const ConfigKey &key) override { events << QStringLiteral("serdes %1").arg(key); }

private:
    void step(FsmState state, const QString &name)
    {
        // The name goes into the list before the request is made, so stop() can take all that
        // follows it as the result of that request.
        events << name;
        if (state == stepState)
            requestState(requestInStep);
    }
};

// Every request made so far taken and the machine quiet in `state`.
bool settlesIn(SequenceCore &core, FsmState state)
{
    // The state alone is not enough: just after a request the machine may still be in the old
    // state with the request queued or held. Waiting runs the event loop, and after 5 s without
    // success the result is false.
    return QTest::qWaitFor(
        [&] { return core.fsm->getState() == state && core.fsm->queuedRequests().isEmpty() && !core.fsm->heldRequest(); },
        5000);
}

} // namespace

class tst_RunSequence : public QObject
{
    Q_OBJECT

private slots:
    void start_data()
    {
        QTest::addColumn<FsmState>("firstStep");
        // NotReady here means no state is requested directly: start() then calls requestRunStart,
        // which picks the first step itself.
        QTest::addColumn<FsmState>("requested");
        QTest::addColumn<FsmState>("settled");
        QTest::addColumn<QStringList>("events");
        // The part both kinds of start share, from Starting on. The flags must go out after the
        // "before start" hook and before Running is entered.
        const QStringList started{"Starting", "before start", "flags set", "Running", "report", "document"};
        QTest::newRow("through Preparing") << FsmState::Preparing << FsmState::NotReady << FsmState::Running
                                           << QStringList{"Preparing", "prepare"} + started;
        QTest::newRow("directly") << FsmState::Starting << FsmState::NotReady << FsmState::Running << started;
        // A program that starts directly has no Preparing step: the machine stays there.
        QTest::newRow("Preparing of a direct start") << FsmState::Starting << FsmState::Preparing
                                                     << FsmState::Preparing << QStringList{"Preparing"};
    }

    void start()
    {
        QFETCH(FsmState, firstStep);
        QFETCH(FsmState, requested);
        QFETCH(FsmState, settled);
        QFETCH(QStringList, events);
        SequenceCore core(firstStep);
        QVERIFY(settlesIn(core, FsmState::Ready));
        // Drops the entry into Ready, so the list compared below begins with the start itself.
        core.events.clear();
        MessageCapture log;
        if (requested == FsmState::NotReady)
            core.requestRunStart();
        else
            core.requestState(requested);
        QVERIFY(settlesIn(core, settled));
        QCOMPARE(core.events, events);
        // The row that stays in Preparing must not log a completed start, hence 0 there.
        QCOMPARE(log.count(QStringLiteral("Start completed successfully")), settled == FsmState::Running ? 1 : 0);
    }

    void stop_data()
    {
        QTest::addColumn<FsmState>("from");
        QTest::addColumn<QStringList>("events"); // after the stop was asked for
        const QStringList stopped{"Stopping", "flags cleared", "Ready"};
        // Asked for inside the step: the run ends before its next state.
        QTest::newRow("Preparing") << FsmState::Preparing << stopped;
        // The stop is asked for within the "before start" hook, but the rest of the Starting step
        // still runs: the flags are set first, then cleared by Stopping.
        QTest::newRow("Starting") << FsmState::Starting << QStringList{"flags set"} + stopped;
        QTest::newRow("Running") << FsmState::Running << stopped;
        QTest::newRow("Error") << FsmState::Error << stopped;
        // With no run to end, a stop from Ready enters no state and sends nothing.
        QTest::newRow("Ready") << FsmState::Ready << QStringList();
    }

    void stop()
    {
        QFETCH(FsmState, from);
        QFETCH(QStringList, events);
        SequenceCore core(FsmState::Preparing);
        QVERIFY(settlesIn(core, FsmState::Ready));
        // An arbitrary valid value, there to show that a stop forgets it.
        core.startEvNum = QVariant(17);
        MessageCapture log;
        // For these two states the stop comes from inside the hook, through step(). For the others
        // the machine first settles in the state and is then asked to stop.
        if (from == FsmState::Preparing || from == FsmState::Starting) {
            core.stepState = from;
            core.requestInStep = FsmState::Stopping;
            core.requestRunStart();
        } else {
            if (from == FsmState::Running)
                core.requestRunStart();
            else if (from == FsmState::Error)
                core.requestState(FsmState::Error);
            QVERIFY(settlesIn(core, from));
            core.requestState(FsmState::Stopping);
        }
        // Relies on requestState returning before the machine enters Stopping; otherwise that
        // entry would already be counted and be missing from the comparison.
        const int asked = core.events.size();
        QVERIFY(settlesIn(core, FsmState::Ready));
        // A stop made inside a hook has no fixed position here, so the comparison starts just
        // after the hook's name. For Starting that leaves "flags set", "Stopping", "flags
        // cleared", "Ready".
        const int at = from == FsmState::Preparing || from == FsmState::Starting
            ? core.events.indexOf(from == FsmState::Preparing ? "prepare" : "before start") + 1
            : asked;
        QCOMPARE(core.events.mid(at), events);
        // The list is not cleared in this test, so this covers the whole run: a stop during
        // Preparing or Starting must keep Running from being entered at all.
        QCOMPARE(core.events.contains("Running"), from == FsmState::Running);
        QVERIFY(!core.config.isRun());
        // From Ready nothing was stopped, so neither the event number nor the log is checked.
        if (!events.isEmpty()) {
            QVERIFY(!core.startEvNum.isValid());
            QCOMPARE(log.count(QStringLiteral("Stopping completed successfully")), 1);
        }
    }

    void failedStepGivesError_data()
    {
        // The rule travels as an int and is cast back in the test, so the enum needs no meta-type
        // of its own.
        QTest::addColumn<int>("rule");
        QTest::newRow("Error after a start") << int(SequenceCore::ErrorEndsRun::UnlessFromNotReady);
        QTest::newRow("Error while the configuration runs") << int(SequenceCore::ErrorEndsRun::WhenConfigRuns);
    }

    void failedStepGivesError()
    {
        QFETCH(int, rule);
        SequenceCore core(FsmState::Preparing, SequenceCore::ErrorEndsRun(rule));
        QVERIFY(settlesIn(core, FsmState::Ready));
        // Set once Ready is reached and before the start, so the run goes through Preparing and
        // Starting and its flags are sent before it gets stuck.
        core.fsm->holdRunning = true;
        core.startEvNum = QVariant(17);
        core.events.clear();
        core.requestRunStart();
        // Running never granted: Starting times out.
        QVERIFY(settlesIn(core, FsmState::Error));
        // Both rules give the same list: Error is entered from Starting, which is not NotReady,
        // and the flags are already set, so the configuration runs.
        QCOMPARE(core.events,
                 (QStringList{"Preparing", "prepare", "Starting", "before start", "flags set", "Error", "flags cleared"}));
        QVERIFY(!core.startEvNum.isValid());
        QVERIFY(!core.config.isRun());
    }

    void errorEndsOnlyARun_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<FsmState>("oldState");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("sent");      // the run flags cleared and sent
        QTest::addColumn<bool>("forgotten"); // the start event number cleared
        using R = SequenceCore::ErrorEndsRun;
        // One rule looks at the old state: from NotReady nothing is touched even with flags set,
        // while from Ready the flags are sent though none were set.
        QTest::newRow("first state") << int(R::UnlessFromNotReady) << FsmState::NotReady << true << false << false;
        QTest::newRow("after Ready") << int(R::UnlessFromNotReady) << FsmState::Ready << false << true << true;
        QTest::newRow("after Starting") << int(R::UnlessFromNotReady) << FsmState::Starting << true << true << true;
        QTest::newRow("configuration runs") << int(R::WhenConfigRuns) << FsmState::NotReady << true << true << true;
        // The other rule looks at the flags. With none set nothing is sent, yet the start event
        // number is still forgotten.
        QTest::newRow("configuration stopped") << int(R::WhenConfigRuns) << FsmState::Running << false << false << true;
    }

    void errorEndsOnlyARun()
    {
        QFETCH(int, rule);
        QFETCH(FsmState, oldState);
        QFETCH(bool, running);
        QFETCH(bool, sent);
        QFETCH(bool, forgotten);
        SequenceCore core(FsmState::Starting, SequenceCore::ErrorEndsRun(rule));
        if (running)
            core.config.setRunFlags();
        core.startEvNum = QVariant(17);
        QSignalSpy configs(&core, &ReadoutAppCore::configChanged);
        // Called directly with the pair of states, so a row can name an old state the machine
        // never had to pass through.
        core.onFsmStateChange(FsmState::Error, oldState);
        QCOMPARE(configs.size(), sent ? 1 : 0);
        // The flags survive only where they were set and the rule did not clear them.
        QCOMPARE(core.config.isRun(), running && !sent);
        QCOMPARE(core.startEvNum.isValid(), !forgotten);
    }

    void calibrationSteps()
    {
        SequenceCore core(FsmState::Starting);
        QVERIFY(settlesIn(core, FsmState::Ready));
        core.events.clear();
        MessageCapture log;
        core.requestState(FsmState::Calibrating);
        // Waits for three entries, the state, its hook and the return to Ready, so the second
        // calibration is requested after the first has fully ended.
        QVERIFY(QTest::qWaitFor([&] { return core.events.size() >= 3; }, 5000));
        core.requestState(FsmState::AdcSerDesCalibrating);
        QVERIFY(QTest::qWaitFor([&] { return core.events.size() >= 6; }, 5000));
        QVERIFY(settlesIn(core, FsmState::Ready));
        QCOMPARE(core.events, (QStringList{"Calibrating", "calibrate 0", "Ready", "AdcSerDesCalibrating", "serdes 1", "Ready"}));
        QCOMPARE(log.count(QStringLiteral("Calibrating completed successfully")), 1);
        QCOMPARE(log.count(QStringLiteral("AdcSerDesCalibrating completed successfully")), 1);
    }
};

// Brings a QCoreApplication without a GUI; the waits and time-outs here need its event loop.
QTEST_GUILESS_MAIN(tst_RunSequence)
#include "tst_RunSequence.moc"
