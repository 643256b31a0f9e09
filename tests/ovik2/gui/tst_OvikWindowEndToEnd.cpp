// The window with the real core and two simulated boards, in the process as the entry function
// builds them (window first, then the core): both boards show, a latency edit reaches both boards'
// registers, a number typed past a box's range is committed as the range's end, the device tree
// keeps its width as the ns labels change, a calibration started from the dialog fills its table.
// Screenshots of the window and the dialog go into the build tree. A run started from the keyboard
// gives Stop the focus, so later spaces never toggle the run's time limit, and the locked editors
// (the device tree's Enabled boxes too) look locked. Then the program itself, started with
// --simulate 2.

#include "Desktop.h"
#include "StatusBarFit.h"
#include "OvikCore.h"
#include "config/OvikConfigDispatcher.h"
#include "OvikMainWindow.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>
#include "gui/CalibrationDialog.h"

#include "FreePort.h"
#include "MessageCapture.h"
#include "WheelEvents.h"
#include "WindowShots.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/device/modules/TdcCoreModule.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/common/widthForAllColumns.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <qem-daq/gui/blocks/FirFilterWidget.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <QHeaderView>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <functional>

#include <algorithm>
#include <memory>

class TestOvikWindowEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowShowsBothBoardsEditsReachThemCalibrationFillsTheTable();
    void runTakesTheFocusToStopAndLocksTheEditors();
    void programStartsWithItsWindow();
    void statusBarNamesTheCommittedKey();
    void textPortValuesBeyondTheBoxesShowAsHeld();
    // On a desktop with a window manager.
    void desktopWindowAndDialogs();
    // The window keeps its width while the event numbers grow.
    void desktopRunKeepsTheWindowWidth();
    // Sixteen boards: the window as wide as with two, the spare height to the status table. Last:
    // the process's store keeps their configuration.
    void desktopSixteenBoards();

private:
    QString shotPath(const QString &name) const
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }
    quint32 boardLatency(const DeviceIndex &index) const
    {
        const SimulatedBoard *board = SimulatedBoardRegistry::instance().board(index);
        const quint16 base = SimulatedOvikBoard::wordBase(SimulatedOvikBoard::TdcCoreAddr) + TdcCoreModule::REG_LATENCY;
        return board ? quint32(board->reg(base)) | quint32(board->reg(base + 1)) << 16 : 0;
    }

    // True when the status table has `boards` rows and each one's cell in `column` passes `shows`.
    static bool everyBoardShows(const DeviceStatusTableView *table, int boards, int column,
                                const std::function<bool(const QString &)> &shows)
    {
        const QAbstractItemModel *shown = table->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            if (!shows(shown->index(row, column).data().toString()))
                return false;
        return shown->rowCount() == boards;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<OvikMainWindow> m_window;
    std::unique_ptr<OvikCore> m_core;
};

void TestOvikWindowEndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("qem-test"));
    QCoreApplication::setApplicationName(QStringLiteral("ovik2-window-e2e"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    registerSimulatedOvikBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options = FrameworkOptions();
    options.simulate = QStringLiteral("2");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
}

void TestOvikWindowEndToEnd::cleanup()
{
    // The entry function's order: the window goes first, then the core.
    m_window.reset();
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
    QCoreApplication::processEvents();
}

void TestOvikWindowEndToEnd::desktopWindowAndDialogs()
{
    QEM_DESKTOP_ONLY();
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusMap.size(), 2, 5000);
    QStringList problems = Desktop::windowAndDialogProblems(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("window"));
    // The store's warning read whole in the status bar, at the window's smallest width too.
    problems << StatusBarFit::warningProblems(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("window-store-warning"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestOvikWindowEndToEnd::desktopSixteenBoards()
{
    QEM_DESKTOP_ONLY();
    FrameworkOptions::instance().simulate = QStringLiteral("16");
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("sixteen.sqlite"));
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusMap.size(), 16, 10000);
    DeviceStatusTableView *statusView = m_window->getDeviceStatusTableView();
    // Once every board's status is in the table ("Run" filled), the window is as wide as its columns.
    QTRY_VERIFY_WITH_TIMEOUT(everyBoardShows(statusView, 16, DeviceStatusTableModel::RunColumn,
                                             [](const QString &text) { return !text.isEmpty(); }),
                             10000);
    QTRY_VERIFY(m_window->width() >= m_window->minimumSizeHint().width()
                && statusView->width() >= widthForAllColumns(statusView, statusView->horizontalHeader()));
    QCOMPARE(statusView->horizontalScrollBar()->maximum(), 0);
    const QStringList problems = Desktop::windowProblems(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("window-16-boards"));
    FrameworkOptions::instance().simulate = QStringLiteral("2");
    FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    // Every trigger channel and the "Run" column in view.
    const QRect inWindow = m_window->rect();
    const QWidget *trigger = m_window->findChild<QWidget *>(QStringLiteral("trigCtrlStatWidget"));
    QVERIFY(trigger);
    const QList<QCheckBox *> channels = trigger->findChildren<QCheckBox *>();
    QCOMPARE(channels.size(), 16);
    for (const QCheckBox *box : channels)
        QVERIFY2(inWindow.contains(QRect(box->mapTo(m_window.get(), QPoint()), box->size())), qPrintable(box->text()));
    // The table hides boards only while the panels below are at their least height.
    const QWidget *lower = m_window->findChild<QWidget *>(QStringLiteral("frameLower"));
    QVERIFY(lower);
    if (statusView->verticalScrollBar()->maximum() > 0) {
        QVERIFY2(lower->height() <= lower->minimumSizeHint().height() + 2,
                 qPrintable(QStringLiteral("panels %1 px, at least %2").arg(lower->height()).arg(lower->minimumSizeHint().height())));
        // Nor does the device tree keep a status row's height empty below its boards.
        auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("deviceTreeView"));
        const QModelIndex last = tree->model()->index(tree->model()->rowCount() - 1, 0);
        const int spare = tree->viewport()->height() - tree->visualRect(last).bottom() - 1;
        QVERIFY2(spare < statusView->rowHeight(0),
                 qPrintable(QStringLiteral("the tree keeps %1 px empty, the table shows %2 px of rows")
                                .arg(spare)
                                .arg(statusView->viewport()->height())));
    }
}

void TestOvikWindowEndToEnd::desktopRunKeepsTheWindowWidth()
{
    QEM_DESKTOP_ONLY();
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Ready, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusMap.size(), 2, 5000);
    QVERIFY(Desktop::showFramed(m_window.get()).isEmpty());
    // The width the window takes once both boards' status is in the table.
    QTRY_VERIFY_WITH_TIMEOUT(everyBoardShows(m_window->getDeviceStatusTableView(), 2, DeviceStatusTableModel::RunColumn,
                                             [](const QString &text) { return !text.isEmpty(); }),
                             10000);
    // The header sizes its sections from the new cells a turn of the loop later: the width is taken
    // once it has held through several polls.
    int polls = 0;
    int last = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const int width = m_window->width();
            polls = width == last && width >= m_window->minimumSizeHint().width() ? polls + 1 : 0;
            last = width;
            return polls >= 5;
        }(),
        10000);
    const int opened = m_window->width();
    const Desktop::WidthWatch watch(m_window.get());
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStart"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Running, 20000);
    // Event numbers of four digits and more on every board.
    QTRY_VERIFY_WITH_TIMEOUT(everyBoardShows(m_window->getDeviceStatusTableView(), 2, DeviceStatusTableModel::EventColumn,
                                             [](const QString &text) { return text.toULongLong() >= 1000; }),
                             30000);
    QVERIFY(Desktop::saveShot(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("window-running")));
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStop"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Ready, 20000);
    QCOMPARE(watch.widest(), opened);
}

void TestOvikWindowEndToEnd::windowShowsBothBoardsEditsReachThemCalibrationFillsTheTable()
{
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
    const QList<DeviceIndex> boards = SimulatedBoardRegistry::instance().indexes();
    QCOMPARE(boards.size(), 2);

    // Both boards: in the window's configuration, the status table, the channel tree.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->config.getDeviceIndexEnabledMap().getEnabled().size(), 2, 5000);
    DeviceStatusTableModel *table = m_window->getDeviceStatusTableView()->statusModel();
    QCOMPARE(table->rowCount(), 2);
    for (const DeviceIndex &index : boards)
        QTRY_VERIFY_WITH_TIMEOUT(table->statusOf(index).connected, 5000);
    QCOMPARE(m_window->deviceChModel->rowCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->statusMap.size(), 2, 5000);
    QCOMPARE(m_window->fsmState, FsmState::Ready);
    auto *start = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStart"));
    QVERIFY(start->isEnabled());

    // A latency edit goes through the dispatcher to both boards' registers.
    auto *latency = m_window->findChild<QSpinBox *>(QStringLiteral("spinBoxLatency"));
    QVERIFY(latency->isEnabled());
    const int value = latency->value() == 37 ? 38 : 37;
    latency->setValue(value);
    for (const DeviceIndex &index : boards)
        QTRY_COMPARE_WITH_TIMEOUT(boardLatency(index), quint32(value), 10000);
    QCOMPARE(latency->value(), value);
    QCOMPARE(m_window->config.commonConfig.ovikCoreConfig.latency, quint32(value));

    // A stray wheel over the latency changes nothing; a typed latency is sent once, when finished.
    QCOMPARE(unguardedEditors(m_window.get()), QStringList());
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    turnWheel(latency);
    QCOMPARE(latency->value(), value);
    QCOMPARE(sent.count(), 0);
    latency->setFocus();
    QTRY_VERIFY(latency->hasFocus());
    latency->selectAll();
    QTest::keyClicks(latency, QStringLiteral("25"));
    QCOMPARE(sent.count(), 0);
    QTest::keyClick(latency, Qt::Key_Return);
    QCOMPARE(sent.count(), 1);
    for (const DeviceIndex &index : boards)
        QTRY_COMPARE_WITH_TIMEOUT(boardLatency(index), quint32(25), 10000);

    // A number typed past the range is committed as the range's end, not as the digits that fitted
    // (9999 into "Match win" of maximum 670 was 99), and one below it as the minimum.
    auto *matchWin = m_window->findChild<HeldValueSpinBox *>(QStringLiteral("spinBoxMatchWin"));
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    const auto committedMatchWin = [dispatcher] { return dispatcher->getAppConfigCache().commonConfig.ovikCoreConfig.matchWin; };
    for (const auto &typed : {std::make_pair(QStringLiteral("9999"), matchWin->maximum()),
                              std::make_pair(QStringLiteral("0"), matchWin->minimum())}) {
        matchWin->setFocus();
        QTRY_VERIFY(matchWin->hasFocus());
        matchWin->selectAll();
        QTest::keyClicks(matchWin, typed.first);
        QTest::keyClick(matchWin, Qt::Key_Return);
        QCOMPARE(matchWin->text(), QString::number(typed.second));
        QTRY_COMPARE_WITH_TIMEOUT(committedMatchWin(), quint32(typed.second), 10000);
    }
    QCOMPARE(matchWin->maximum(), 670);

    // At its default size the window shows the board tree's and the status table's columns whole.
    auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("deviceTreeView"));
    QVERIFY(tree);
    QTRY_VERIFY(widthForAllColumns(tree, tree->header()) <= tree->width());
    // The ns labels beside it change with the values; the tree keeps its width. The window is held
    // at its size meanwhile: on a slow machine it may still be growing to the boards' status.
    const auto laidOutWidth = [tree] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return tree->width();
    };
    const QSize minimum = m_window->minimumSize(), maximum = m_window->maximumSize();
    m_window->setFixedSize(m_window->size());
    // The window's content sits in a scroll area, which takes in the content's grown minimum (the
    // boards' status) on a later pass of the event loop: the tree is measured once it has.
    const auto *area = m_window->findChild<QScrollArea *>(QStringLiteral("centralScrollArea"));
    QVERIFY(area && area->widget());
    QTRY_VERIFY(area->widget()->width() >= area->widget()->minimumSizeHint().width());
    const int treeWidth = laidOutWidth();
    for (const int ticks : {1, 416, 10, 25}) {
        latency->setValue(ticks);
        QCOMPARE(laidOutWidth(), treeWidth);
    }
    m_window->setMinimumSize(minimum);
    m_window->setMaximumSize(maximum);
    DeviceStatusTableView *statusView = m_window->getDeviceStatusTableView();
    QTRY_VERIFY2(widthForAllColumns(statusView, statusView->horizontalHeader()) <= statusView->width(),
                 qPrintable(QStringLiteral("%1 > %2 (minimum %3, window %4)")
                                .arg(widthForAllColumns(statusView, statusView->horizontalHeader()))
                                .arg(statusView->width())
                                .arg(statusView->minimumWidth())
                                .arg(m_window->width())));
    QVERIFY(m_window->grab().save(shotPath(QStringLiteral("ovik2-main-window.png"))));
    QCOMPARE(screenFitProblem(m_window.get()), QString());
    QVERIFY(saveWindowShots(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("main-window")));

    // A calibration from the dialog fills its table: a row per board, 16 channels under each.
    m_window->findChild<QAction *>(QStringLiteral("actionCalibrationData"))->trigger();
    CalibrationDialog *dialog = m_window->calibrationDialog;
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->calibrateButton()->isEnabled());
    CalibrationModel *model = dialog->model;
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    QTest::mouseClick(dialog->calibrateButton(), Qt::LeftButton);
    QVERIFY(states.wait(5000));
    QCOMPARE(states.first().at(0).value<FsmState>(), FsmState::Calibrating);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 5000);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex board = model->index(row, 0);
        QCOMPARE(model->rowCount(board), 16);
        QVERIFY(!model->index(0, CalibrationModel::BaselineColumn, board).data().toString().isEmpty());
        QVERIFY(!model->index(0, CalibrationModel::BaselineX4Column, board).data().toString().isEmpty());
    }
    // Calibrate is offered again once the state machine is back in Ready.
    QVERIFY(dialog->calibrateButton()->isEnabled());
    // At its own size the dialog shows every column whole, the threshold column last.
    dialog->treeView()->expandAll();
    // Its own size is the form's 800 px; the 800x600 test screen's frame took a few of them.
    dialog->resize(800, dialog->height());
    QTRY_VERIFY(widthForAllColumns(dialog->treeView(), dialog->treeView()->header()) <= dialog->treeView()->width());
    QVERIFY(dialog->grab().save(shotPath(QStringLiteral("ovik2-calibration-dialog.png"))));
    QVERIFY(saveWindowShots(dialog, QStringLiteral("ovik2"), QStringLiteral("calibration-dialog")));
}

void TestOvikWindowEndToEnd::runTakesTheFocusToStopAndLocksTheEditors()
{
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Ready, 20000);
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *start = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStart"));
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("pushButtonStop"));
    RunLogicWidget *runLogic = m_window->findChild<RunLogicWidget *>();
    QVERIFY(runLogic);
    QCheckBox *timeLimit = runLogic->timeLimitCheckBox();
    const bool limited = timeLimit->isChecked();
    const quint8 storedLimit = m_window->config.commonConfig.runLogicConfig.timeLimitEn;
    QLineEdit *coefficients = m_window->firFilterWidget()->coefficientsEdit();
    const QImage editable = coefficients->grab().toImage();
    // The device tree's first "Enabled" box, as drawn.
    auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("deviceTreeView"));
    QTRY_VERIFY(tree->model()->rowCount() > 0);
    const QModelIndex enabledCell = tree->model()->index(0, DeviceChModel::EnabledColumn);
    const auto enabledBox = [tree, &enabledCell] { return tree->viewport()->grab(tree->visualRect(enabledCell)).toImage(); };
    const QImage liveBox = enabledBox();

    // The operator starts the run with the keyboard and types on, meaning the coefficients.
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Running, 20000);
    QCOMPARE(QApplication::focusWidget(), stop);
    QVERIFY(!coefficients->isEnabled());
    QVERIFY(coefficients->text().isEmpty()); // it shows its hint
    // Locked, the field looks it: not the white field it was, its hint greyed like locked text.
    const QImage locked = coefficients->grab().toImage();
    const QPoint inside(locked.width() - 6, locked.height() / 2);
    QVERIFY2(locked.pixel(inside) != editable.pixel(inside), qPrintable(QColor(locked.pixel(inside)).name()));
    const int lockedText = qGray(coefficients->palette().color(QPalette::Disabled, QPalette::Text).rgb());
    int darkest = 255;
    for (int y = locked.height() / 2 - 4; y <= locked.height() / 2 + 4; ++y)
        for (int x = 8; x < locked.width() - 8; ++x)
            darkest = std::min(darkest, qGray(locked.pixel(x, y)));
    QVERIFY2(darkest >= lockedText - 16, qPrintable(QStringLiteral("hint drawn at grey %1, locked text at %2")
                                                        .arg(darkest).arg(lockedText)));
    // The device tree's "Enabled" boxes, which take no click during the run, are drawn locked.
    QVERIFY(!(enabledCell.flags() & Qt::ItemIsEnabled));
    QTRY_VERIFY(enabledBox() != liveBox);
    QVERIFY(saveWindowShots(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("main-window-running")));

    // The space goes to Stop, not to "Time limit": the run ends, its limit untouched.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->fsmState, FsmState::Ready, 20000);
    QCOMPARE(timeLimit->isChecked(), limited);
    QCOMPARE(m_window->config.commonConfig.runLogicConfig.timeLimitEn, storedLimit);
    // And the focus is back on Start.
    QCOMPARE(QApplication::focusWidget(), start);
}

void TestOvikWindowEndToEnd::programStartsWithItsWindow()
{
    const QString binDir = qEnvironmentVariable("QEM_BIN_DIR");
    if (binDir.isEmpty())
        QSKIP("QEM_BIN_DIR not set (run through ctest)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *sub : {"runtime", "home", "config"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(sub)));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const quint16 rcPort = freeTcpPort();
    QVERIFY(rcPort != 0);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(binDir + QStringLiteral("/qem-ovik2"),
                  {QStringLiteral("--simulate"), QStringLiteral("2"), QStringLiteral("--db"),
                   dir.filePath(QStringLiteral("db.sqlite")), QStringLiteral("--dump-dir"), dir.path(),
                   QStringLiteral("--rc-port"), QString::number(rcPort)});
    QVERIFY(program.waitForStarted());
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("NotReady -> Ready") && timer.elapsed() < 20000 && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        output += program.readAll();
    }
    QVERIFY2(output.contains("NotReady -> Ready"), output.constData());
    QVERIFY2(program.state() == QProcess::Running, output.constData());
    // The form's slots all found their signals; nothing critical on the way.
    QVERIFY2(!output.contains("No matching signal"), output.constData());
    QVERIFY2(!output.contains(" critical "), output.constData());
    program.kill();
    program.waitForFinished();
}

// The status bar names the version stored with the last commit, as `--print-config NAME/KEY` finds
// it, also when the commit is the window's own edit coming back (a document equal to the one it
// holds).
void TestOvikWindowEndToEnd::statusBarNamesTheCommittedKey()
{
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(false, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->config.getDeviceIndexEnabledMap().getEnabled().size(), 2, 5000);
    const auto shownText = [this] {
        for (const QLabel *label : m_window->statusBar()->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Configuration")))
                return label->text();
        return QString();
    };
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    const auto keyText = [dispatcher] { return QStringLiteral("'default/%1'").arg(dispatcher->getConfigKey()); };
    QTRY_VERIFY2_WITH_TIMEOUT(shownText().contains(QLatin1String("'default/")), qPrintable(shownText()), 5000);
    auto *latency = m_window->findChild<QSpinBox *>(QStringLiteral("spinBoxLatency"));
    for (int value : {latency->value() + 1, latency->value() + 2}) {
        const ConfigKey before = dispatcher->getConfigKey();
        latency->setValue(value);
        QTRY_VERIFY(dispatcher->getConfigKey() > before);
        QTRY_VERIFY2(shownText().contains(keyText()), qPrintable(shownText() + " / " + keyText()));
    }
}

// The text port takes values the boxes cannot offer: the window shows them as the store and both
// boards hold them, marked, with the range in the tool tip, and sends nothing back.
void TestOvikWindowEndToEnd::textPortValuesBeyondTheBoxesShowAsHeld()
{
    const quint16 port = freeTcpPort();
    QVERIFY(port != 0);
    m_window = std::make_unique<OvikMainWindow>();
    m_window->show();
    m_core = std::make_unique<OvikCore>(true, port);
    QTRY_COMPARE_WITH_TIMEOUT(m_core->fsm->getState(), FsmState::Ready, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->config.getDeviceIndexEnabledMap().getEnabled().size(), 2, 5000);
    const QList<DeviceIndex> boards = SimulatedBoardRegistry::instance().indexes();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    const auto committed = [dispatcher] { return dispatcher->getAppConfigCache().commonConfig.ovikCoreConfig; };
    HeldValueSpinBox *latency = m_window->findChild<HeldValueSpinBox *>(QStringLiteral("spinBoxLatency"));
    HeldValueSpinBox *matchWin = m_window->findChild<HeldValueSpinBox *>(QStringLiteral("spinBoxMatchWin"));
    QTRY_VERIFY_WITH_TIMEOUT(latency->maximum() < 5000, 5000);

    struct Step
    {
        QByteArray command;
        HeldValueSpinBox *box;
        quint32 held;
        QLabel *nsLabel;
        QString ns;
    };
    const QList<Step> steps{{"set lat 5000", latency, 5000, m_window->findChild<QLabel *>(QStringLiteral("labelLatencyNs")), QStringLiteral("120000 ns")},
                            {"set matchWin 3000", matchWin, 3000, m_window->findChild<QLabel *>(QStringLiteral("labelMatchWinNs")), QStringLiteral("72000 ns")},
                            {"set matchWin 0", matchWin, 0, m_window->findChild<QLabel *>(QStringLiteral("labelMatchWinNs")), QStringLiteral("0 ns")}};
    for (const Step &step : steps) {
        client.write(step.command + '\n');
        QVERIFY(client.flush());
        QTRY_COMPARE_WITH_TIMEOUT(step.box->text(), QString::number(step.held), 10000);
        QVERIFY2(step.box->isHeldOutsideRange(), step.command.constData());
        QCOMPARE(step.box->palette().color(QPalette::Active, QPalette::Text), QColor(0xFF8800));
        QVERIFY2(step.box->toolTip().contains(QStringLiteral("outside the range %1 to %2")
                                                  .arg(step.box->minimum())
                                                  .arg(step.box->maximum())),
                 qPrintable(step.box->toolTip()));
        QCOMPARE(step.nsLabel->text(), step.ns);
    }
    QCOMPARE(committed().latency, 5000u);
    QCOMPARE(committed().matchWin, 0u);
    for (const DeviceIndex &index : boards)
        QTRY_COMPARE_WITH_TIMEOUT(boardLatency(index), 5000u, 10000);
    QVERIFY(saveWindowShots(m_window.get(), QStringLiteral("ovik2"), QStringLiteral("text-port-values-held")));

    // An edit elsewhere in the window sends the held values as they are, not clamped ones.
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    m_window->findChild<QRadioButton *>(QStringLiteral("radioButtonGain4"))->setChecked(true);
    QVERIFY(!sent.isEmpty());
    const BaseDeviceAppConfig edited = sent.last().at(0).value<BaseDeviceAppConfig>();
    QCOMPARE(edited.commonConfig.ovikCoreConfig.latency, 5000u);
    QCOMPARE(edited.commonConfig.ovikCoreConfig.matchWin, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(committed().isGain4(), 10000);
    QCOMPARE(committed().latency, 5000u);
    QCOMPARE(latency->text(), QStringLiteral("5000"));
    for (const DeviceIndex &index : boards)
        QCOMPARE(boardLatency(index), 5000u);
}

QTEST_MAIN(TestOvikWindowEndToEnd)
#include "tst_OvikWindowEndToEnd.moc"
