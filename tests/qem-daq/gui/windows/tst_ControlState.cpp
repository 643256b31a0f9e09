// Start, Stop, the editors and calibration follow the run state and the remote-control flag, in
// the permission rule itself and through a window's updateControlState; the focus goes with the run
// to Stop and back to Start, and never falls to a run-logic control by a lock.

#include "GuiTestWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/dialogs/ConfigurationManagerDialog.h>
#include <qem-daq/gui/common/ControlPermissions.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/gui/blocks/TtlIoWidget.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(ControlPermissions)

namespace {

// The data table and the widget test both loop over this list, so a state added to FsmState is
// tested only once it is added here too.
const QList<FsmState> allStates{FsmState::NotReady, FsmState::Error,   FsmState::Ready,
                                FsmState::Preparing, FsmState::Starting, FsmState::Running,
                                FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};

// The rule is written out a second time, apart from controlPermissionsFor, so a change in one
// without the other fails. For example, Ready with remote control gives edit alone, and Running
// without it gives stop, plus edit if editAnyState is set.
ControlPermissions expected(FsmState state, bool remote, bool editAnyState)
{
    ControlPermissions p;
    p.start = state == FsmState::Ready && !remote;
    p.stop = state == FsmState::Running && !remote;
    // The remote flag is left out on purpose of the rule: it takes away start, stop and calibrate,
    // but not editing.
    p.edit = editAnyState || state == FsmState::Error || state == FsmState::Ready;
    p.calibrate = state == FsmState::Ready && !remote;
    return p;
}

// A key typed now, where the application sends it.
void typeKey(QWidget *window, Qt::Key key)
{
    // With no focus widget the key goes to the window itself, so the call never works on a null
    // pointer.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key);
}

} // namespace

class tst_ControlState : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function and every data row, even when a comparison ended
    // it early. The flag lives in a process-wide object, and without the reset it would leak into
    // tests that expect it to be off.
    void cleanup() { Globals::instance().editAnyState = false; }

    void permissions_data();
    void permissions();
    void windowFollows_data() { permissions_data(); }
    void windowFollows();
    void remoteFlagAloneUpdatesControls();
    void startRefusedWhileRemoteEvenInReady();
    void stateWidgetsFollowEditRule();
    void focusGoesWithTheRun_data();
    void focusGoesWithTheRun();
};

void tst_ControlState::permissions_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("editAnyState");
    // Nine states, two remote values and two edit settings give 36 rows, used by both permissions
    // and windowFollows.
    for (FsmState state : allStates)
        for (bool remote : {false, true})
            for (bool editAnyState : {false, true})
                QTest::addRow("%s%s%s", qPrintable(fsmStateToString(state)), remote ? " remote" : "",
                              editAnyState ? " edit-any-state" : "")
                    << state << remote << editAnyState;
}

void tst_ControlState::permissions()
{
    QFETCH(FsmState, state);
    QFETCH(bool, remote);
    QFETCH(bool, editAnyState);
    const ControlPermissions p = controlPermissionsFor(state, remote, editAnyState);
    const ControlPermissions want = expected(state, remote, editAnyState);
    QCOMPARE(p.start, want.start);
    QCOMPARE(p.stop, want.stop);
    QCOMPARE(p.edit, want.edit);
    QCOMPARE(p.calibrate, want.calibrate);
}

void tst_ControlState::windowFollows()
{
    QFETCH(FsmState, state);
    QFETCH(bool, remote);
    QFETCH(bool, editAnyState);
    Globals::instance().editAnyState = editAnyState;
    // The global flag is set before the window exists, so every update in this test sees the
    // setting of the row.
    GuiTestWindow window;
    // Come from the opposite corner, so every control has to change.
    window.onFsmStateChange(state == FsmState::Ready ? FsmState::Running : FsmState::Ready);
    window.setRemoteControlActive(!remote);
    // Taken after the detour through the opposite corner, so the updates that prepared the window
    // do not count.
    const int before = window.updateCount;
    window.onFsmStateChange(state);
    window.setRemoteControlActive(remote);
    // Only a rise is required, because the state and the flag are set by two calls and each may
    // cause an update.
    QVERIFY(window.updateCount > before);
    QCOMPARE(window.fsmState, state);
    QCOMPARE(window.remoteControlActive, remote);

    const ControlPermissions want = expected(state, remote, editAnyState);
    QCOMPARE(window.pushButtonStart->isEnabled(), want.start);
    QCOMPARE(window.pushButtonStop->isEnabled(), want.stop);
    QCOMPARE(window.groupBoxEditors->isEnabled(), want.edit);
    QCOMPARE(window.deviceChModel->isEnabled(), want.edit);
    // The framework's own dialogs: board enabling and stored configurations are edits,
    // the deserializer calibration is a calibration.
    QCOMPARE(window.discoverDialog->isEditable(), want.edit);
    QCOMPARE(window.configurationManagerDialog->isEditable(), want.edit);
    QCOMPARE(window.adcSerDesCalDialog->isCalibrationEnabled(), want.calibrate);

    QSignalSpy requested(window.adcSerDesCalDialog, &AdcSerDesCalDialog::requestCalibration);
    // calibrate is called directly, not through its button, so the dialog itself has to refuse
    // when calibration is not permitted. A disabled button alone would not pass.
    window.adcSerDesCalDialog->calibrate();
    QCOMPARE(requested.count(), want.calibrate ? 1 : 0);
}

void tst_ControlState::remoteFlagAloneUpdatesControls()
{
    GuiTestWindow window;
    window.onFsmStateChange(FsmState::Running);
    QVERIFY(window.pushButtonStop->isEnabled());

    RemoteControlServerStatus status;
    status.connected = true;
    status.auxFlag = true; // allowed
    // Remote control counts as active when the peer is connected and auxFlag is set. The state
    // stays Running throughout, so any change of the Stop button comes from the flag alone.
    window.onRemoteStatusUpdated(status);
    QVERIFY(window.remoteControlActive);
    QVERIFY(!window.pushButtonStop->isEnabled());

    // A peer that is connected but not allowed to control does not lock the operator out.
    status.auxFlag = false;
    window.onRemoteStatusUpdated(status);
    QVERIFY(!window.remoteControlActive);
    QVERIFY(window.pushButtonStop->isEnabled());

    const int before = window.updateCount;
    window.setRemoteControlActive(false); // no change, no update
    QCOMPARE(window.updateCount, before);
}

void tst_ControlState::startRefusedWhileRemoteEvenInReady()
{
    GuiTestWindow window;
    window.onFsmStateChange(FsmState::Ready);
    window.setRemoteControlActive(true);
    QVERIFY(!window.pushButtonStart->isEnabled());
    QVERIFY(!window.adcSerDesCalDialog->calibrateButton()->isEnabled());
    // Editing stays possible: the peer controls runs, not the configuration.
    QVERIFY(window.groupBoxEditors->isEnabled());
}

void tst_ControlState::stateWidgetsFollowEditRule()
{
    TtlIoWidget ttl;
    TtlIoConfig words;
    // Two words are set up so that wordSpinBox(0) exists when the loop reads it.
    words.regs.resize(2);
    ttl.setTtlCfg(words);
    TrigCtrlStatWidget trigger;
    for (FsmState state : allStates) {
        for (bool editAnyState : {false, true}) {
            // The flag has to be set before the state is passed on, because nothing tells the
            // widgets about a change of the flag itself. They stand alone here, without a window
            // to forward the state.
            Globals::instance().editAnyState = editAnyState;
            ttl.onFsmStateChange(state);
            trigger.onFsmStateChange(state);
            const bool edit = expected(state, false, editAnyState).edit;
            QCOMPARE(ttl.isEditable(), edit);
            QCOMPARE(ttl.wordSpinBox(0)->isEnabled(), edit);
            QCOMPARE(trigger.isEditable(), edit);
            QCOMPARE(trigger.channelCheckBox(0)->isEnabled(), edit);
        }
    }
}

void tst_ControlState::focusGoesWithTheRun_data()
{
    // The columns name widgets by object name: where the focus starts, and where it has to be once
    // the run is going.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("editAnyState");
    QTest::addColumn<QString>("focusedWhileRunning");
    QTest::newRow("Start clicked") << "pushButtonStart" << false << "pushButtonStop";
    QTest::newRow("in an editor the run locks") << "spinBoxLatency" << false << "pushButtonStop";
    // With editAnyState the editor stays enabled during the run, so the focus has no reason to
    // move.
    QTest::newRow("in an editor that stays open") << "spinBoxLatency" << true << "spinBoxLatency";
}

void tst_ControlState::focusGoesWithTheRun()
{
    QFETCH(QString, focused);
    QFETCH(bool, editAnyState);
    QFETCH(QString, focusedWhileRunning);
    Globals::instance().editAnyState = editAnyState;
    GuiTestWindow window;
    // findChild looks widgets up by object name, so these names have to match the strings in the
    // data table.
    window.spinBoxLatency->setObjectName(QStringLiteral("spinBoxLatency"));
    window.pushButtonStart->setObjectName(QStringLiteral("pushButtonStart"));
    window.pushButtonStop->setObjectName(QStringLiteral("pushButtonStop"));
    window.onFsmStateChange(FsmState::Ready);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus belongs to the active window. Until this one is active, focusWidget would not
    // report the widget focused below.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *start = window.findChild<QWidget *>(focused);
    start->setFocus();
    // Focus may arrive through the event loop, so the comparison is retried for a while instead of
    // made once.
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QCheckBox *timeLimit = window.runLogicWidget->timeLimitCheckBox();
    QSignalSpy limits(window.runLogicWidget, &RunLogicWidget::runLogicConfigChanged);

    // Between Start and Stop the spaces of a later typing reach no run-logic control.
    for (FsmState state : {FsmState::Preparing, FsmState::Starting}) {
        // Disabling the widget that has the focus makes Qt pass it on to another one. Start and a
        // locked editor are disabled in these states, so this is where the focus could slip to the
        // time limit box.
        window.onFsmStateChange(state);
        QVERIFY(QApplication::focusWidget() != timeLimit);
        // Space toggles a focused check box, so a focus gone astray would show up below as a
        // checked time limit and a runLogicConfigChanged signal.
        typeKey(&window, Qt::Key_Space);
    }
    window.onFsmStateChange(FsmState::Running);
    QWidget *whileRunning = window.findChild<QWidget *>(focusedWhileRunning);
    QVERIFY(whileRunning);
    // Compared without a retry: the focus has to be in place when onFsmStateChange returns.
    QCOMPARE(QApplication::focusWidget(), whileRunning);
    QVERIFY(!timeLimit->isChecked());
    QCOMPARE(limits.count(), 0);

    // The run's end hands the focus back to Start.
    window.onFsmStateChange(FsmState::Stopping);
    QVERIFY(QApplication::focusWidget() != timeLimit);
    typeKey(&window, Qt::Key_Space);
    window.onFsmStateChange(FsmState::Ready);
    // If the run moved the focus to Stop, it goes to Start, even when it began in the editor. If
    // the editor kept it, it stays there; the variable start is the widget focused first, not
    // necessarily the Start button.
    QCOMPARE(QApplication::focusWidget(), whileRunning == window.pushButtonStop ? window.pushButtonStart : start);
    QCOMPARE(limits.count(), 0);
}

QTEST_MAIN(tst_ControlState)
#include "tst_ControlState.moc"
