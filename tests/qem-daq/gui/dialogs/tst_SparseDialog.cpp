// The sparse-readout dialog and the window base's entries that only a program using them offers:
// "Sparse readout..." (the dialog's count and step go into the common configuration and every
// board; the marker switch is a view setting) and "Show run logic".

#include "DeviceLists.h"
#include "GuiTestWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/dialogs/SparseDialog.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

const DeviceIndex a(0xBA, 0x11);
const DeviceIndex b(0xBA, 0x12);

BaseDeviceAppConfig twoBoards()
{
    return configEnabling({a, b});
}

} // namespace

class tst_SparseDialog : public QObject
{
    Q_OBJECT

private slots:
    void refreshSendsNothing();
    void editsReachCommonAndEveryBoard();
    void markerSwitchIsAViewSetting();
    void entriesOnlyForProgramsThatUseThem();
    void editableFollowsTheRunState();
};

// setSparseParams() is silent, while setValue() on a spin box counts as an operator's edit. After
// 9 and 5 are set, changing the step to 3 sends one signal with 9 and 3.
void tst_SparseDialog::refreshSendsNothing()
{
    SparseDialog dialog;
    QSignalSpy edited(&dialog, &SparseDialog::sparseParamsChanged);
    SparseParams params;
    params.count = 9;
    params.step = 5;
    dialog.setSparseParams(params);
    QCOMPARE(dialog.countSpinBox()->value(), 9);
    QCOMPARE(dialog.stepSpinBox()->value(), 5);
    QCOMPARE(edited.count(), 0);
    dialog.stepSpinBox()->setValue(3);
    QCOMPARE(edited.count(), 1);
    // The signal carries the complete parameters, so the untouched count goes along with the new
    // step.
    const SparseParams sent = edited.at(0).at(0).value<SparseParams>();
    QCOMPARE(sent.count, quint16(9));
    QCOMPARE(sent.step, quint16(3));
}

// One edit in the dialog becomes one configChanged with the whole configuration, in which the
// common part and both boards have the new count.
void tst_SparseDialog::editsReachCommonAndEveryBoard()
{
    GuiTestWindow window;
    BaseDeviceAppConfig config = twoBoards();
    config.deviceConfigs[b].sparseParams.auxFlag1 = 1; // a board's own flag stays
    window.setConfig(1, config);
    QSignalSpy sent(&window, &ReadoutAppMainWindow::configChanged);
    // A spin box signals only a value that differs from the one it holds, so 6 must not be the
    // loaded count.
    window.sparseDialog->countSpinBox()->setValue(6);
    QCOMPARE(sent.count(), 1);
    const BaseDeviceAppConfig edited = sent.at(0).at(0).value<BaseDeviceAppConfig>();
    QCOMPARE(edited.commonConfig.sparseParams.count, quint16(6));
    QCOMPARE(edited.deviceConfigs.value(a).sparseParams.count, quint16(6));
    QCOMPARE(edited.deviceConfigs.value(b).sparseParams.count, quint16(6));
    // The step was not edited and keeps the value it came with.
    QCOMPARE(edited.deviceConfigs.value(b).sparseParams.step, quint16(2));
    // The window's copy changes only when the dispatcher sends the configuration back.
    QCOMPARE(window.config, config);
    // Plays the dispatcher's answer under the next key. The dialog takes the 6 over without a
    // second configChanged, so the round trip ends here.
    window.setConfig(2, edited);
    QCOMPARE(window.sparseDialog->countSpinBox()->value(), 6);
    QCOMPARE(sent.count(), 1);
}

void tst_SparseDialog::markerSwitchIsAViewSetting()
{
    GuiTestWindow window;
    window.setConfig(1, twoBoards());
    QSignalSpy sent(&window, &ReadoutAppMainWindow::configChanged);
    QSignalSpy markers(window.sparseDialog, &SparseDialog::showSparseMarkersUpdated);
    // Emits because the box starts unchecked; setting the state it already has would signal
    // nothing.
    window.sparseDialog->showMarkersCheckBox()->setChecked(true);
    QCOMPARE(markers.count(), 1);
    QCOMPARE(markers.at(0).at(0).toBool(), true);
    QCOMPARE(sent.count(), 0);
}

// The window offers an entry once something is connected to its signal, and looks when the menu is
// about to open. aboutToShow() is therefore emitted by hand, before and after connecting, without
// opening a menu.
void tst_SparseDialog::entriesOnlyForProgramsThatUseThem()
{
    GuiTestWindow window;
    emit window.menuTools->aboutToShow();
    emit window.menuOptions->aboutToShow();
    // The two entries are kept away differently: this action is hidden, the other is not in its
    // menu at all.
    QVERIFY(!window.actionSparse->isVisible());
    QVERIFY(!window.menuOptions->actions().contains(window.actionShowRunLogic));

    QObject receiver;
    bool shown = false;
    // The slot does nothing; the connection itself is what makes the entry appear.
    QObject::connect(window.sparseDialog, &SparseDialog::showSparseMarkersUpdated, &receiver, [] {});
    QObject::connect(&window, &ReadoutAppMainWindow::showRunLogicChanged, &receiver, [&shown](bool show) { shown = show; });
    emit window.menuTools->aboutToShow();
    emit window.menuOptions->aboutToShow();
    QVERIFY(window.actionSparse->isVisible());
    QVERIFY(window.menuOptions->actions().contains(window.actionShowRunLogic));
    // Opening the menu again must not add the action twice.
    emit window.menuOptions->aboutToShow();
    QCOMPARE(window.menuOptions->actions().count(window.actionShowRunLogic), 1);
    QVERIFY(window.actionShowRunLogic->isCheckable());
    // Triggering a checkable action flips it, so the first trigger reports true and the second
    // false.
    window.actionShowRunLogic->trigger();
    QVERIFY(shown);
    window.actionShowRunLogic->trigger();
    QVERIFY(!shown);
    window.actionSparse->trigger();
    QVERIFY(window.sparseDialog->isVisible());
}

// Running comes first, so that the enabled boxes at the end are the work of the change to Ready
// and not just the initial state.
void tst_SparseDialog::editableFollowsTheRunState()
{
    GuiTestWindow window;
    window.onFsmStateChange(FsmState::Running);
    QVERIFY(!window.sparseDialog->countSpinBox()->isEnabled());
    window.onFsmStateChange(FsmState::Ready);
    QVERIFY(window.sparseDialog->countSpinBox()->isEnabled());
    QVERIFY(window.sparseDialog->stepSpinBox()->isEnabled());
}

QTEST_MAIN(tst_SparseDialog)
#include "tst_SparseDialog.moc"
