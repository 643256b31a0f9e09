// The main window: hidden Start and Stop until asked for (and remembered), the buttons and the
// channel model's editability following the run state and remote control, Start without an
// enabled controller, and the TTL dialog from the Tools menu.

#include "gui/WoxKibChModel.h"
#include "gui/WoxKibChWidget.h"
#include "gui/WoxKibLogicForm.h"
#include "gui/WoxKibMainWindow.h"
#include <qem-daq/gui/common/ScreenFit.h>

#include <QAction>
#include <QPushButton>

#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/dialogs/Ek24TtlIoDialog.h>

#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTreeView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

class tst_WoxKibMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startStopHiddenUntilAskedAndRemembered();
    void controlsFollowTheState_data();
    void controlsFollowTheState();
    void startNeedsAnEnabledController();
    void ttlDialogFromTheToolsMenu();
    void countersPanelShowsTheTree();
};

void tst_WoxKibMainWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void tst_WoxKibMainWindow::startStopHiddenUntilAskedAndRemembered()
{
    {
        WoxKibMainWindow window;
        window.loadSettings();
        window.show();
        QVERIFY(!window.startButton()->isVisible());
        QVERIFY(!window.stopButton()->isVisible());
        window.showStartStopAction()->setChecked(true);
        QVERIFY(window.startButton()->isVisible());
        QVERIFY(window.stopButton()->isVisible());
        window.close(); // saves
    }
    QCOMPARE(QSettings().value(QStringLiteral("MW/showStartStop")).toBool(), true);
    WoxKibMainWindow again;
    again.loadSettings();
    again.show();
    QVERIFY(again.showStartStopAction()->isChecked());
    QVERIFY(again.startButton()->isVisible());
    again.showStartStopAction()->setChecked(false);
    again.close();
    QCOMPARE(QSettings().value(QStringLiteral("MW/showStartStop")).toBool(), false);
}

void tst_WoxKibMainWindow::controlsFollowTheState_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("editAnyState");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("editable");
    QTest::newRow("Ready") << FsmState::Ready << false << false << true << false << true;
    QTest::newRow("Running") << FsmState::Running << false << false << false << true << false;
    QTest::newRow("Ready, remote control") << FsmState::Ready << true << false << false << false << true;
    QTest::newRow("Running, remote control") << FsmState::Running << true << false << false << false << false;
    QTest::newRow("Error") << FsmState::Error << false << false << false << false << true;
    QTest::newRow("Running, edit in any state") << FsmState::Running << false << true << false << true << true;
}

void tst_WoxKibMainWindow::controlsFollowTheState()
{
    QFETCH(FsmState, state);
    QFETCH(bool, remote);
    QFETCH(bool, editAnyState);
    QFETCH(bool, start);
    QFETCH(bool, stop);
    QFETCH(bool, editable);
    Globals::instance().editAnyState = editAnyState;
    WoxKibMainWindow window;
    window.setRemoteControlActive(remote);
    window.onFsmStateChange(state);
    Globals::instance().editAnyState = false;
    QCOMPARE(window.startButton()->isEnabled(), start);
    QCOMPARE(window.stopButton()->isEnabled(), stop);
    QCOMPARE(window.channelWidget()->model()->isEditable(), editable);
}

void tst_WoxKibMainWindow::startNeedsAnEnabledController()
{
    WoxKibMainWindow window;
    window.onFsmStateChange(FsmState::Ready);
    QSignalSpy starts(&window, &WoxKibMainWindow::performLocalStart);
    QSignalSpy stops(&window, &WoxKibMainWindow::performLocalStop);
    BaseDeviceAppConfig config;
    config.findDevice(DeviceIndex(0xE6, 1)).enabled = false;
    window.setConfig(1, config);
    MessageCapture log;
    window.on_pushButtonStart_clicked();
    QCOMPARE(starts.count(), 0);
    QVERIFY(log.contains(QStringLiteral("There is no enabled device")));

    config.findDevice(DeviceIndex(0xE6, 1)).enabled = true;
    window.setConfig(2, config);
    window.on_pushButtonStart_clicked();
    QCOMPARE(starts.count(), 1);
    window.on_pushButtonStop_clicked();
    QCOMPARE(stops.count(), 1);

    window.setRemoteControlActive(true);
    window.on_pushButtonStart_clicked();
    window.on_pushButtonStop_clicked();
    QCOMPARE(starts.count(), 1);
    QCOMPARE(stops.count(), 1);
}

void tst_WoxKibMainWindow::ttlDialogFromTheToolsMenu()
{
    WoxKibMainWindow window;
    window.show();
    QVERIFY(!window.ttlIoDialog->isVisible());
    QCOMPARE(window.configureTtlAction()->text(), QStringLiteral("Configure GIX TTL IO ..."));
    window.configureTtlAction()->trigger();
    QVERIFY(window.ttlIoDialog->isVisible());
    window.ttlIoDialog->close();
    QVERIFY(window.isVisible());
    QSignalSpy printed(&window, &ReadoutAppMainWindow::printFsmInputs);
    window.printFsmInputsAction()->trigger();
    QCOMPARE(printed.count(), 1);
}

void tst_WoxKibMainWindow::countersPanelShowsTheTree()
{
    // A fresh window opens at the size its panels ask for, as far as the screen allows, not at the
    // form's 780 x 648.
    WoxKibMainWindow fresh;
    // The frame the window system adds (as measured on the windows shown before) counts.
    const QSize available = fresh.screen()->availableGeometry().marginsRemoved(ScreenFit::frameMargins(&fresh)).size();
    QVERIFY2(fresh.width() <= available.width() && fresh.height() <= available.height(),
             qPrintable(QStringLiteral("%1 x %2 on %3 x %4").arg(fresh.width()).arg(fresh.height())
                            .arg(available.width()).arg(available.height())));
    QVERIFY(fresh.width() >= qMin(780, available.width()));
    QVERIFY(fresh.height() >= qMin(648, available.height()));
    // Where the screen has the room, at least as wide as its panels side by side ask for.
    const int panels = fresh.centralWidget()->sizeHint().width();
    QVERIFY(panels > 0);
    if (panels <= available.width())
        QVERIFY2(fresh.width() >= panels, qPrintable(QStringLiteral("%1 < %2").arg(fresh.width()).arg(panels)));

    // At the size it asks for, the counters panel shows every column of a controller's channels
    // beside the logic panels, which keep their widths.
    BaseDeviceAppConfig config;
    ModularDeviceConfig &board = config.findDevice(DeviceIndex(0xE6, 1));
    board.enabled = true;
    board.woxKibConfig.inDelay = QVector<unsigned short>(16, 0);
    // As in the program: the window is shown before the configuration fills the tree.
    WoxKibMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.channelWidget()->model()->setConfig(1, config);
    QCoreApplication::sendPostedEvents(); // the filled tree's hint reaches the layout
    window.resize(window.sizeHint());
    QTreeView *tree = window.channelWidget()->treeView();
    QTRY_VERIFY(tree->header()->length() > 0 && tree->header()->length() <= tree->viewport()->width());
    QVERIFY(window.logicForm()->width() >= window.logicForm()->sizeHint().width());
}

QTEST_MAIN(tst_WoxKibMainWindow)
#include "tst_WoxKibMainWindow.moc"
