// Start, Stop, the editors and calibration follow the run state and the remote-control flag, in
// the permission rule itself and through a window's updateControlState.

#include "GuiTestWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/dialogs/ConfigurationManagerDialog.h>
#include <qem-daq/gui/common/ControlPermissions.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/gui/blocks/TtlIoWidget.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(ControlPermissions)

namespace {

const QList<FsmState> allStates{FsmState::NotReady, FsmState::Error,   FsmState::Ready,
                                FsmState::Preparing, FsmState::Starting, FsmState::Running,
                                FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};

ControlPermissions expected(FsmState state, bool remote, bool editAnyState)
{
    ControlPermissions p;
    p.start = state == FsmState::Ready && !remote;
    p.stop = state == FsmState::Running && !remote;
    p.edit = editAnyState || state == FsmState::Error || state == FsmState::Ready;
    p.calibrate = state == FsmState::Ready && !remote;
    return p;
}

} // namespace

class tst_ControlState : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Globals::instance().editAnyState = false; }

    void permissions_data();
    void permissions();
    void windowFollows_data() { permissions_data(); }
    void windowFollows();
    void remoteFlagAloneUpdatesControls();
    void startRefusedWhileRemoteEvenInReady();
    void stateWidgetsFollowEditRule();
};

void tst_ControlState::permissions_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("editAnyState");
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
    GuiTestWindow window;
    // Come from the opposite corner, so every control has to change.
    window.onFsmStateChange(state == FsmState::Ready ? FsmState::Running : FsmState::Ready);
    window.setRemoteControlActive(!remote);
    const int before = window.updateCount;
    window.onFsmStateChange(state);
    window.setRemoteControlActive(remote);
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
    words.regs.resize(2);
    ttl.setTtlCfg(words);
    TrigCtrlStatWidget trigger;
    for (FsmState state : allStates) {
        for (bool editAnyState : {false, true}) {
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

QTEST_MAIN(tst_ControlState)
#include "tst_ControlState.moc"
