// The program with its window, end to end on a simulated board: the window and the core are built
// as the entry function builds them, the board connects and shows in the status table, its plots
// fill once a second, a threshold edited in the window's table reaches the board's DAC codes, and
// the window and each dialog are saved as screenshots in the build tree. Then the real binary with
// a window runs on a simulated board without a fault.

#include "HovCore.h"
#include "ProgramProcess.h"
#include "RcTestClient.h"
#include "HovSignalRouter.h"
#include "gui/HovHistDialog.h"
#include "gui/HovHistModel.h"
#include "gui/HovHistView.h"
#include "gui/HovHistWidget.h"
#include "gui/HovLogIntegralDialog.h"
#include "gui/HovMainWindow.h"
#include "gui/HovThresholdDialog.h"
#include "gui/HovThresholdModel.h"
#include "gui/HovThresholdView.h"

#include "Desktop.h"
#include "StatusBarFit.h"
#include "EditorRows.h"
#include "WheelEvents.h"
#include "WindowShots.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/hov16ve");
    QDir().mkpath(dir);
    return dir;
}

bool saveShot(QWidget *widget, const QString &name)
{
    widget->show();
    widget->raise();
    QCoreApplication::processEvents();
    return widget->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class tst_HovWindowProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    HovMainWindow *m_window = nullptr;
    std::unique_ptr<HovCore> m_core;

    DeviceIndex boardIndex() const { return m_window->curDevice; }
    SimulatedHovBoard *simulatedBoard() const
    {
        return qobject_cast<SimulatedHovBoard *>(SimulatedBoardRegistry::instance().board(boardIndex()));
    }
    // Each tab's plots are built when it is first shown: both are visited, the current one kept.
    void showPlotTabs() const
    {
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidgetGr"));
        const int page = tabs->currentIndex();
        tabs->setCurrentWidget(m_window->findChild<QWidget *>(QStringLiteral("tabLogHists")));
        tabs->setCurrentWidget(m_window->findChild<QWidget *>(QStringLiteral("tabSpillPlots")));
        tabs->setCurrentIndex(page);
    }
    QString stateCell() const
    {
        const auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidgetDevices"));
        const QTableWidgetItem *item = table->rowCount() > 0 ? table->item(0, 10) : nullptr;
        return item ? item->text() : QString();
    }
    // The histogram dialog opened for the first time, from its menu entry: every editor on its own
    // row, and still there as the board's status comes in (the rows measured again), after a resize
    // and after a scroll. A picture is saved as <name>.png.
    void histogramEditorsInTheirRows(const QString &name)
    {
        HovHistDialog *dialog = m_window->histDialog;
        QVERIFY(!dialog->isVisible());
        m_window->findChild<QAction *>(QStringLiteral("actionHist"))->trigger();
        const auto hide = qScopeGuard([dialog] { dialog->hide(); }); // whatever fails, the tests after see it closed
        if (Desktop::active())
            QCOMPARE(Desktop::showFramed(dialog), QString());
        else
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *view = dialog->findChild<HovHistView *>(QStringLiteral("treeViewHist"));
        QVERIFY(view);
        QVERIFY(view->model()->rowCount(view->model()->index(0, 0)) >= 4);
        QCOMPARE(EditorRows::problems(view, 12), QStringList());

        QSignalSpy status(view->model(), &QAbstractItemModel::dataChanged);
        QVERIFY(status.wait(10000));
        QTRY_COMPARE(EditorRows::problems(view, 12), QStringList());
        if (Desktop::active())
            QVERIFY(Desktop::saveShot(dialog, QStringLiteral("hov16ve"), name));
        else
            QVERIFY(dialog->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));

        // Smaller than its rows, then scrolled half-way down.
        dialog->resize(dialog->width() - 120, 360);
        QScrollBar *bar = view->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(EditorRows::problems(view, 8), QStringList());
        bar->setValue(bar->maximum() / 2);
        QTRY_COMPARE(EditorRows::problems(view, 8), QStringList());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("tst_HovWindowProgram"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        Globals::instance().daqModule = DaqModule::Hov16veProgram;
        FrameworkOptions &options = FrameworkOptions::instance();
        options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
        options.rcPort = 0; // any free port
        options.simulate = QStringLiteral("1");

        // As the entry function: the window first, then the core.
        m_window = new HovMainWindow();
        m_window->show();
        m_core = std::make_unique<HovCore>();
        QCOMPARE(HovSignalRouter::instance()->mainWindow, m_window);

        QTRY_VERIFY_WITH_TIMEOUT(m_core->fsm->getState() == FsmState::Ready && stateCell() == "Connected", 20000);
        QVERIFY(boardIndex().isValid());
        QVERIFY(simulatedBoard());
    }

    void cleanupTestCase()
    {
        m_core.reset();
        delete m_window;
        FrameworkOptions::instance().simulate.clear();
    }

    void windowFollowsTheBoard()
    {
        const auto *table = m_window->findChild<QTableWidget *>(QStringLiteral("tableWidgetDevices"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(m_window->getDeviceIndexByRow(0), boardIndex());
        QVERIFY(!table->item(0, 2)->text().isEmpty()); // firmware text
        QVERIFY(!m_window->plotHistWidgets.isEmpty());
        QCOMPARE(m_window->logHistWidgets.size(), m_window->plotHistWidgets.size());
        showPlotTabs();
        for (const auto *widgets : {&m_window->logHistWidgets, &m_window->plotHistWidgets})
            for (auto it = widgets->cbegin(); it != widgets->cend(); ++it)
                QVERIFY2(it.value() && it.value()->getHistId() == it.key(), qPrintable(QString::number(it.key())));
        QVERIFY(m_window->histModel->rowCount() == 1);
        QTRY_VERIFY_WITH_TIMEOUT(!table->item(0, 11)->text().isEmpty(), 5000); // count-enable states
    }

    void plotsFillOncePerSecond()
    {
        // Each readout pass refreshes the log-integral status: three passes reach the window.
        QSignalSpy passes(m_window, &HovMainWindow::logIntStatusUpdated);
        QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 3, 20000);

        // The plots hold curves, and some of them counts.
        showPlotTabs();
        bool plotCounts = false;
        bool logCounts = false;
        for (HovHistWidget *widget : qAsConst(m_window->plotHistWidgets))
            for (const QPointF &p : widget->waveformData().value(0).points)
                plotCounts = plotCounts || p.y() > 0;
        for (HovHistWidget *widget : qAsConst(m_window->logHistWidgets))
            for (const QPointF &p : widget->waveformData().value(0).points)
                logCounts = logCounts || p.y() >= 1;
        QVERIFY(plotCounts);
        QVERIFY(logCounts);
    }

    void thresholdEditReachesTheDacCodes()
    {
        SimulatedHovBoard *sim = simulatedBoard();
        const ModularDeviceConfig cfg = m_window->config.deviceConfigs.value(boardIndex());
        const QList<int> channels = cfg.hovCoreConfig.thresholds.keys();
        QVERIFY(!channels.isEmpty());
        QMap<int, double> before;
        for (int ch : channels)
            before.insert(ch, sim->dacThresholdMv(ch));
        const int oldThreshold = cfg.hovCoreConfig.thresholds.value(channels.first());
        const int newThreshold = oldThreshold > 0 ? oldThreshold - 500 : oldThreshold + 500;

        // The board row's editor of the window's own threshold table sets every channel.
        auto *view = m_window->findChild<HovThresholdView *>(QStringLiteral("treeViewThreshold"));
        auto *editor = qobject_cast<QSpinBox *>(view->indexWidget(m_window->thresholdModel->index(0, 1)));
        QVERIFY(editor);
        editor->setValue(newThreshold);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(qAbs(sim->dacThresholdMv(channels.first()) - before.value(channels.first())) - 500) < 3,
                                 10000);
        for (int ch : channels)
            QVERIFY2(qAbs(qAbs(sim->dacThresholdMv(ch) - before.value(ch)) - 500) < 3, qPrintable(QString::number(ch)));
        QCOMPARE(m_window->config.deviceConfigs.value(boardIndex()).hovCoreConfig.thresholds.value(channels.last()),
                 newThreshold);
        // The editor stayed open through the configuration round trip.
        QCOMPARE(view->indexWidget(m_window->thresholdModel->index(0, 1)), editor);
    }

    void histogramDialogEditorsInTheirRows()
    {
        histogramEditorsInTheirRows(QStringLiteral("dialog-histograms-first-showing"));
    }

    // The window opens inside its screen and scrolls its contents there; every editor of the
    // window and its dialogs takes the wheel only with focus; the threshold dialog opens with its
    // columns whole.
    void fitsTheScreen()
    {
        QCOMPARE(screenFitProblem(m_window), QString());
        QCOMPARE(unguardedEditors(m_window), QStringList());
        QVERIFY(saveWindowShots(m_window, QStringLiteral("hov16ve"), QStringLiteral("main-window")));
        m_window->findChild<QAction *>(QStringLiteral("actionThreshold_dialog"))->trigger();
        HovThresholdDialog *dialog = m_window->thresholdDialog;
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto *view = dialog->findChild<HovThresholdView *>();
        QVERIFY(view);
        QTRY_VERIFY(view->model()->rowCount() > 0);
        int columns = 0;
        for (int column = 0; column < view->header()->count(); ++column) {
            QVERIFY(view->header()->sectionSize(column) >= static_cast<QAbstractItemView *>(view)->sizeHintForColumn(column));
            columns += view->header()->sectionSize(column);
        }
        QVERIFY2(columns <= view->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(view->viewport()->width())));
        QVERIFY(saveWindowShots(dialog, QStringLiteral("hov16ve"), QStringLiteral("dialog-threshold")));
        dialog->hide();
    }

    void desktopHistogramDialogEditorsInTheirRows()
    {
        QEM_DESKTOP_ONLY();
        histogramEditorsInTheirRows(QStringLiteral("dialog-histograms-first-showing"));
    }

    // On a desktop with a window manager: the window and each dialog lie inside the screen, frame
    // included, and a dialog reopens where it was closed.
    void desktopWindowAndDialogs()
    {
        QEM_DESKTOP_ONLY();
        QStringList problems = Desktop::windowAndDialogProblems(m_window, QStringLiteral("hov16ve"), QStringLiteral("window"));
        // The store's warning read whole in the status bar, at the window's smallest width too.
        problems << StatusBarFit::warningProblems(m_window, QStringLiteral("hov16ve"), QStringLiteral("window-store-warning"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void screenshots()
    {
        m_window->resize(1531, 1165);
        m_window->logIntDialog->setLogIntConfig(HovLogIntegralConfig{true, {2000, 20000}});
        QSignalSpy passes(m_window, &HovMainWindow::logIntStatusUpdated);
        m_window->logIntDialog->sendConfig();
        QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 2, 20000); // sums and counts of two readouts
        auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidgetGr"));
        const QStringList pages{"window-config", "window-plot-histograms", "window-log-histograms", "window-dravnet"};
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QVERIFY(saveShot(m_window, pages.at(page)));
        }
        tabs->setCurrentIndex(0);
        QVERIFY(saveShot(m_window->thresholdDialog, QStringLiteral("dialog-threshold")));
        QVERIFY(saveShot(m_window->histDialog, QStringLiteral("dialog-histograms")));
        QVERIFY(saveShot(m_window->logIntDialog, QStringLiteral("dialog-log-integral")));
        m_window->showDeviceStatus(boardIndex());
        QVERIFY(saveShot(m_window->deviceStatusDialog, QStringLiteral("dialog-device-status")));
        for (QWidget *dialog : {static_cast<QWidget *>(m_window->thresholdDialog), static_cast<QWidget *>(m_window->histDialog),
                                static_cast<QWidget *>(m_window->logIntDialog),
                                static_cast<QWidget *>(m_window->deviceStatusDialog)})
            dialog->hide();
    }

    void binaryWithWindow()
    {
        ProgramProcess program(QStringLiteral("qem-hov16ve"));
        QVERIFY2(program.start({QStringLiteral("--simulate"), QStringLiteral("1")}), qPrintable(program.log()));
        QVERIFY2(program.waitForLog(QRegularExpression(QStringLiteral("Connected at"))).hasMatch(), qPrintable(program.log()));
        RcTestClient rc;
        QVERIFY(rc.connectTo(program.rcPort()));
        // The program with its window reaches Ready and keeps running cleanly.
        QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));
        QCOMPARE(program.process().state(), QProcess::Running);
        QVERIFY2(!program.log().contains(QStringLiteral(" critical ")), qPrintable(program.log().right(2000)));
        QVERIFY(program.endWith(SIGTERM));
        QCOMPARE(program.process().exitCode(), 0);
    }
};

QTEST_MAIN(tst_HovWindowProgram)
#include "tst_HovWindowProgram.moc"
