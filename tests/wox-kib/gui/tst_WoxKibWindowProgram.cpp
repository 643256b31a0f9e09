// The program with its window in the process, on two simulated controllers: the window, its
// channel model, trigger-logic form and TTL editor wired as the entry function wires them, the
// controllers' rows, the channel names in view while the counters scroll sideways, the form's edit
// reaching the boards, and the screenshots of the window and of the channel view during a run.

#include "Desktop.h"
#include "StatusBarFit.h"
#include "WoxKibCore.h"
#include "WoxKibDeviceGlobal.h"
#include "WoxKibSignalRouter.h"
#include "config/WoxKibConfigDispatcher.h"
#include "gui/WoxKibChModel.h"
#include "gui/WoxKibChWidget.h"
#include "gui/WoxKibLogicForm.h"
#include "gui/WoxKibMainWindow.h"
#include <QAction>
#include <QPushButton>

#include "Screenshot.h"
#include "ShownCell.h"
#include "WheelEvents.h"
#include "WindowShots.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/Ek24TtlIoDialog.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>
#include <qem-daq/gui/models/ReadOnlyValueDelegate.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include <QCheckBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeView>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

// qem-wox-kib as its entry function starts it, with its window, on two simulated controllers.
struct TwoControllers
{
    QTemporaryDir dir;
    WoxKibMainWindow *window = nullptr; // never deleted, as in the program
    std::unique_ptr<WoxKibCore> core;

    bool start()
    {
        if (!dir.isValid())
            return false;
        QStandardPaths::setTestModeEnabled(true);
        Globals::instance().daqModule = DaqModule::WoxKibProgram;
        registerSimulatedWoxKibBoards();
        FrameworkOptions &options = FrameworkOptions::instance();
        options.simulate = QStringLiteral("2");
        options.rcPort = 0;
        options.dbPath = dir.filePath(QStringLiteral("db.sqlite"));
        window = new WoxKibMainWindow();
        WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
        router->setReadoutAppMainWindow(window);
        window->show();
        core = std::make_unique<WoxKibCore>();
        router->setReadoutAppCore(core.get());
        router->setDeviceMgrFsm(core->fsm);
        router->connectAll();
        return true;
    }
};

} // namespace

class tst_WoxKibWindowProgram : public QObject
{
    Q_OBJECT
private slots:
    void windowOnTwoControllers();
    // On a desktop with a window manager.
    void desktopWindowAndDialogs();
};

void tst_WoxKibWindowProgram::desktopWindowAndDialogs()
{
    QEM_DESKTOP_ONLY();
    TwoControllers program;
    QVERIFY(program.start());
    WoxKibMainWindow *window = program.window;
    QTRY_COMPARE_WITH_TIMEOUT(program.core->fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE(program.core->devices.size(), 2);
    QTRY_COMPARE(window->channelWidget()->model()->rowCount(window->channelWidget()->model()->index(0, 0)), 2);
    QStringList problems = Desktop::windowAndDialogProblems(window, QStringLiteral("wox-kib"), QStringLiteral("window"));
    // The store's warning read whole in the status bar, at the window's smallest width too.
    problems << StatusBarFit::warningProblems(window, QStringLiteral("wox-kib"), QStringLiteral("window-store-warning"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // The counters scrolled sideways to the last, beside the channel names.
    QScrollBar *sideways = window->channelWidget()->treeView()->horizontalScrollBar();
    sideways->setValue(sideways->maximum());
    QVERIFY(Desktop::saveShot(window, QStringLiteral("wox-kib"), QStringLiteral("window-counters-scrolled")));
}

void tst_WoxKibWindowProgram::windowOnTwoControllers()
{
    TwoControllers program;
    QVERIFY(program.start());
    WoxKibMainWindow *window = program.window;
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    WoxKibCore &core = *program.core;

    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE(core.devices.size(), 2);
    WoxKibChModel *model = window->channelWidget()->model();
    QCOMPARE(router->chModel, model);
    // Indexes are made anew at every look: the tree is rebuilt as the boards report.
    const auto all = [model] { return model->index(0, 0); };
    const auto first = [model, all] { return model->index(0, 0, all()); };
    QTRY_COMPARE(model->rowCount(all()), 2);
    // The controllers' build parameters sized their channels and the link status arrived.
    QTRY_COMPARE(model->rowCount(first()), int(SimulatedWoxKibBoard::DefaultChannels));
    QTRY_COMPARE(model->index(0, 5, first()).data().toString(), QStringLiteral("Ok"));
    QTRY_COMPARE(router->ttlIoWidget->table()->rowCount(), 2 * SimulatedWoxKibBoard::DefaultTtlWords);
    QCOMPARE(window->getDeviceStatusTableView()->model()->rowCount(), 2);
    // Each window object is linked once under its topic.
    WoxKibConfigDispatcher *dispatcher = WoxKibConfigDispatcher::instance();
    QCOMPARE(dispatcher->connectionCount(model, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(window, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(router->ttlIoWidget, QStringLiteral("Ek24TtlIoConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(window->logicForm(), QStringLiteral("WoxKibConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(window->trigCtrlStatWidget(), QStringLiteral("TrigCtrlStatConfig")), 1);

    // The window opens inside its screen; the channel tree, not the status table, gets the room.
    QCOMPARE(screenFitProblem(window), QString());
    QCOMPARE(unguardedEditors(window), QStringList());
    QVERIFY(window->channelWidget()->height() > window->getDeviceStatusTableView()->height());
    QVERIFY(saveWindowShots(window, QStringLiteral("wox-kib"), QStringLiteral("main-window")));

    // A wheel turn over an "In. shaper" editor while scrolling the tree writes nothing.
    QTreeView *tree = window->channelWidget()->treeView();
    window->resize(1366, 768);
    QTRY_VERIFY(tree->verticalScrollBar()->maximum() > 0);
    // The counters panel is narrower than the tree's columns: scrolled sideways to the last counter,
    // each channel's row still shows its "Name" at the left edge.
    QScrollBar *sideways = tree->horizontalScrollBar();
    QTRY_VERIFY(sideways->maximum() > 0);
    sideways->setValue(sideways->maximum());
    for (const QModelIndex &row : {all(), first(), model->index(3, 0, first())}) {
        const QPoint leftEdge = tree->viewport()->geometry().topLeft() + QPoint(2, tree->visualRect(row).center().y());
        QCOMPARE(shownCell(tree, leftEdge), row);
    }
    QVERIFY(saveScreenshot(window->channelWidget(), QStringLiteral("wox-kib"), QStringLiteral("channel-view-scrolled")));
    sideways->setValue(0);
    QSpinBox *shaper = nullptr;
    QTRY_VERIFY((shaper = tree->viewport()->findChild<QSpinBox *>()) && shaper->isVisible());
    const auto boardConfigs = [&core] {
        QMap<DeviceIndex, WoxKibConfig> configs;
        for (const DeviceIndex &board : core.devices.keys())
            configs[board] = qobject_cast<SimulatedWoxKibBoard *>(SimulatedBoardRegistry::instance().board(board))
                                 ->woxKibConfig();
        return configs;
    };
    const QMap<DeviceIndex, WoxKibConfig> written = boardConfigs();
    const int shaperValue = shaper->value();
    const int scrolled = tree->verticalScrollBar()->value();
    const QModelIndex shaperCell = tree->indexAt(shaper->geometry().center());
    QCOMPARE(shaperCell.column(), int(LinkChannelTreeModel::ProgramColumn1));
    turnWheel(shaper);
    QCOMPARE(shaper->value(), shaperValue);
    QVERIFY(tree->verticalScrollBar()->value() != scrolled);
    // The channel's delay edited after it is committed; a shaper edit by the wheel would have come
    // with it or before it.
    const QModelIndex delayCell = shaperCell.sibling(shaperCell.row(), LinkChannelTreeModel::ProgramColumn2);
    const int delay = delayCell.data(Qt::EditRole).toInt();
    QVERIFY(tree->model()->setData(delayCell, delay == 0 ? 1 : delay - 1, Qt::EditRole));
    QTRY_VERIFY(boardConfigs() != written);
    const QMap<DeviceIndex, WoxKibConfig> delayed = boardConfigs();
    for (const DeviceIndex &board : written.keys()) {
        WoxKibConfig expected = written.value(board);
        expected.inDelay = delayed.value(board).inDelay;
        QVERIFY2(delayed.value(board) == expected, "more than the delay changed on the board");
    }
    QVERIFY(qobject_cast<ReadOnlyValueDelegate *>(tree->itemDelegate()));

    // The form's edit reaches every controller.
    const QList<QCheckBox *> boxes = window->logicForm()->findChildren<QCheckBox *>();
    boxes.at(3)->click();
    auto *sim = qobject_cast<SimulatedWoxKibBoard *>(SimulatedBoardRegistry::instance().board(core.devices.firstKey()));
    QVERIFY(sim);
    QTRY_COMPARE(sim->woxKibConfig().phyTrigLut.value(0), quint16(0xFF00));

    // Link trouble on one channel, then a run.
    GixDecDesChStatus bad;
    bad.status = 0x6;
    bad.rxCodeErrCnt = 1234;
    sim->decDes().setChStatus(2, bad);
    window->showStartStopAction()->setChecked(true);
    QVERIFY(saveScreenshot(window, QStringLiteral("wox-kib"), QStringLiteral("main-window-ready")));
    window->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Running, 15000);
    QTRY_COMPARE(model->index(2, 5, first()).data().toString(), QStringLiteral("110"));
    QVERIFY(!model->isEditable());
    QVERIFY(saveScreenshot(window, QStringLiteral("wox-kib"), QStringLiteral("main-window-running")));
    QVERIFY(saveScreenshot(window->channelWidget(), QStringLiteral("wox-kib"), QStringLiteral("channel-view-run")));
    window->stopButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Ready, 15000);
    QVERIFY(model->isEditable());
    window->ttlIoDialog->show();
    QVERIFY(saveScreenshot(window->ttlIoDialog, QStringLiteral("wox-kib"), QStringLiteral("ttl-dialog-two-controllers")));
}

QTEST_MAIN(tst_WoxKibWindowProgram)
#include "tst_WoxKibWindowProgram.moc"
