// The window of qem-kivra in the program, wired as the program wires it, on three simulated boards:
// before, during and after a run (waveforms per board and channel group, ADC or PCB channel labels,
// sparse markers, the "Ev" label, Start/Stop and the baseline check's buttons following the state
// machine), a baseline calibration from the dialog, the decoding switch reaching every board made
// later, and screenshots of the window and each dialog in the build tree.

#include "KivraCore.h"
#include "KivraMainWindow.h"
#include "KivraSignalRouter.h"
#include "KivraStartup.h"
#include "KivraWindowWiring.h"
#include "MonitorEventCombiner.h"
#include "TarvelDeviceManager.h"
#include "gui/AdcCalibrationDialog.h"
#include "gui/AdcConfigWidget.h"
#include "gui/AdcStatusWidget.h"
#include "gui/ChannelsSetupForm.h"
#include "gui/LemoMuxDialog.h"
#include "gui/PreamplifierDialog.h"

#include "Desktop.h"
#include "StatusBarFit.h"
#include "TestSettings.h"
#include "WheelEvents.h"
#include "WindowShots.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/fsm/KivraSystemFsm.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/dialogs/SparseDialog.h>
#include <qem-daq/gui/plots/WaveformPlot.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/kivra");
    QDir().mkpath(dir);
    return dir;
}

bool saveShot(QWidget *widget, const QString &name)
{
    return widget->grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Waits on the event loop until `done` holds (at most `timeoutMs`).
template <class F>
bool waitFor(F done, int timeoutMs = 20000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace

class tst_KivraWindowProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readyWithThreeBoards();
    void typedSizeBeyondTheRangeIsStoredAsItsEnd_data();
    void typedSizeBeyondTheRangeIsStoredAsItsEnd();
    void runDrawsTheMonitor();
    void calibrationFromTheDialog();
    void decodingSwitchReachesBoardsMadeLater();
    void screenshots();
    // On a desktop with a window manager.
    void desktopWindowAndDialogs();
    void desktopRunKeepsTheWindowWidth();

private:
    QPushButton *button(QObject *parent, const char *name) const
    {
        return parent->findChild<QPushButton *>(QLatin1String(name));
    }
    FsmState state() const { return m_core->fsm->getState(); }
    BaseConfigDispatcher *dispatcher() const { return KivraSignalRouter::instance()->configDispatcher; }
    QList<DeviceIndex> boards() const { return m_core->deviceManager->companions.keys(); }

    QTemporaryDir m_dir;
    KivraMainWindow *m_window = nullptr;
    std::unique_ptr<KivraCore> m_core;
};

void tst_KivraWindowProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    useTestSettings(m_dir.filePath(QStringLiteral("settings")), QStringLiteral("kivra-window-program"));
    Globals::instance().daqModule = DaqModule::KivraProgram;
    registerSimulatedKivraBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options = FrameworkOptions();
    options.simulate = QStringLiteral("3");
    options.rcPort = 0;
    options.dbPath = m_dir.filePath(QStringLiteral("db.sqlite"));
    KivraSignalRouter *router = KivraSignalRouter::instance();
    m_window = createKivraWindowSide(true, *router);
    QVERIFY(m_window);
    m_core = std::make_unique<KivraCore>();
    wireKivraCore(*m_core, *router);
}

void tst_KivraWindowProgram::cleanupTestCase()
{
    destroyKivraWindowSide(m_window);
    KivraSignalRouter::instance()->reset();
    delete m_core->deviceManager;
    m_core.reset();
    SimulatedBoardRegistry::instance().clear();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_KivraWindowProgram::readyWithThreeBoards()
{
    QVERIFY(waitFor([this] { return state() == FsmState::Ready && boards().size() == 3; }));
    // The status table, the baseline check and the channel groups know the three boards.
    QCOMPARE(m_window->adcStatusWidget()->model()->rowCount(), 3);
    QVERIFY(waitFor([this] { return m_window->comboBoxOctalADC()->count() == 1 + 3 * 8; }));
    for (const DeviceIndex &board : boards())
        QVERIFY(m_window->calibrationDialog->getTabIndex(board) >= 0);
    QVERIFY(button(m_window, "pushButtonStart")->isEnabled());
    QVERIFY(!button(m_window, "pushButtonStop")->isEnabled());
    QVERIFY(button(m_window->calibrationDialog, "pushButtonStartStop")->isEnabled());
    QVERIFY(button(m_window->calibrationDialog, "pushButtonClear")->isEnabled());
    // Every board's status reached the status table.
    QAbstractItemModel *table = m_window->adcStatusWidget()->model();
    QVERIFY(waitFor([table] {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->index(row, DeviceStatusTableModel::StateColumn).data().toString() != QStringLiteral("Connected"))
                return false;
        return true;
    }));
    // The LEMO multiplexer's output choices and the two module entries of the configure menu.
    QVERIFY(waitFor([this] { return m_window->lemoMuxDialog->comboBoxOut()->count() > 0; }));
    QStringList outputs;
    for (int i = 0; i < m_window->lemoMuxDialog->comboBoxOut()->count(); ++i)
        outputs << m_window->lemoMuxDialog->comboBoxOut()->itemText(i);
    QCOMPARE(outputs, SimulatedKivraBoard::defaultLemoOutputs());
    QVERIFY(m_window->lemoMuxAction()->isVisible());
    QVERIFY(m_window->preamplifierAction()->isVisible());
    // The boards' limits reached the configuration widget.
    QVERIFY(waitFor([this] {
        return m_window->adcConfigWidget()->findChild<QWidget *>(QStringLiteral("spinBoxLatency"))->isEnabled();
    }));
}

// "Size" typed from the keyboard: a number past the range is committed as the range's end, not as
// the digits that fitted (1500 into 4..1024 was 150).
void tst_KivraWindowProgram::typedSizeBeyondTheRangeIsStoredAsItsEnd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("end");
    QTest::newRow("above") << "1500" << "maximum";
    QTest::newRow("far above") << "99999" << "maximum";
    QTest::newRow("below") << "2" << "minimum";
}

void tst_KivraWindowProgram::typedSizeBeyondTheRangeIsStoredAsItsEnd()
{
    QFETCH(QString, typed);
    QFETCH(QString, end);
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *size = m_window->adcConfigWidget()->findChild<HeldValueSpinBox *>(QStringLiteral("spinBoxSize"));
    QVERIFY(size);
    QVERIFY(waitFor([size] { return size->isEnabled() && size->maximum() > size->minimum(); }));
    const int expected = end == QLatin1String("maximum") ? size->maximum() : size->minimum();
    // Start from a value inside the range that is neither end.
    size->setValue(size->minimum() + 1);
    QVERIFY(waitFor([this, size] { return int(dispatcher()->getAppConfigCache().commonConfig.waveRecConfig.win) == size->value(); }));
    QApplication::setActiveWindow(m_window);
    size->setFocus();
    QVERIFY(waitFor([size] { return size->hasFocus(); }));
    size->selectAll();
    QTest::keyClicks(size, typed);
    QTest::keyClick(size, Qt::Key_Return);
    QCOMPARE(size->text(), QString::number(expected));
    QVERIFY2(waitFor([this, expected] { return int(dispatcher()->getAppConfigCache().commonConfig.waveRecConfig.win) == expected; }),
             qPrintable(QString::number(dispatcher()->getAppConfigCache().commonConfig.waveRecConfig.win)));
}

void tst_KivraWindowProgram::runDrawsTheMonitor()
{
    WaveformPlot *plot = m_window->xPlot();
    button(m_window, "pushButtonStart")->click();
    QVERIFY(waitFor([this] { return state() == FsmState::Running; }));
    QVERIFY(!button(m_window, "pushButtonStart")->isEnabled());
    QVERIFY(button(m_window, "pushButtonStop")->isEnabled());
    QVERIFY(!button(m_window->calibrationDialog, "pushButtonStartStop")->isEnabled());
    QVERIFY(!button(m_window->calibrationDialog, "pushButtonClear")->isEnabled());

    // One combined event of the three boards: every channel of every board.
    QVERIFY(waitFor([plot] { return plot->curveCount() == 3 * SimulatedKivraBoard::Channels; }));
    QVERIFY(m_window->getStatusLabel()->text().startsWith(QStringLiteral("Ev ")));
    const QList<DeviceIndex> all = boards();
    QStringList titles;
    for (const WaveformData &curve : plot->waveformData())
        titles << curve.title;
    // One kind: serial, "#" and channel.
    QVERIFY2(titles.contains(QStringLiteral("%1 #63").arg(all.at(2).getSerialStr())), qPrintable(titles.join(',')));

    // One group of eight channels of the second board.
    QComboBox *combo = m_window->comboBoxOctalADC();
    combo->setCurrentIndex(1 + 8 + 2); // second board, channels 17-24
    QVERIFY(waitFor([plot] { return plot->curveCount() == 8; }));
    for (const WaveformData &curve : plot->waveformData()) {
        QVERIFY(curve.title.startsWith(all.at(1).getSerialStr()));
        QVERIFY(curve.kind >= 64 + 16 && curve.kind < 64 + 24);
    }
    // PCB channel labels: ADC channel 17 (from 1) is PCB channel 64.
    m_window->findChild<QAction *>(QStringLiteral("actionShow_PCB_ch"))->setChecked(true);
    QCOMPARE(plot->waveformData().at(0).title, QStringLiteral("pcb64"));
    m_window->findChild<QAction *>(QStringLiteral("actionShow_PCB_ch"))->setChecked(false);

    // Sparse markers of the boards' readout: count 4, step 2.
    m_window->sparseDialog->setShowSparseMarkers(true);
    QCOMPARE(m_window->getSparseMarkers().size(), 4);
    QVERIFY(saveShot(m_window, QStringLiteral("kivra-main-window-group")));
    combo->setCurrentIndex(0);
    QVERIFY(waitFor([plot] { return plot->curveCount() == 3 * SimulatedKivraBoard::Channels; }));
    QVERIFY(saveShot(m_window, QStringLiteral("kivra-main-window-running")));

    button(m_window, "pushButtonStop")->click();
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
    QVERIFY(button(m_window, "pushButtonStart")->isEnabled());
    QVERIFY(!button(m_window, "pushButtonStop")->isEnabled());
    m_window->sparseDialog->setShowSparseMarkers(false);
}

void tst_KivraWindowProgram::calibrationFromTheDialog()
{
    AdcCalibrationDialog *dialog = m_window->calibrationDialog;
    m_window->findChild<QAction *>(QStringLiteral("actionBaseline_RMS_check"))->trigger();
    QCOMPARE(state(), FsmState::Ready);
    QSignalSpy states(m_core->fsm, &BaseFsm::stateChanged);
    button(dialog, "pushButtonStartStop")->click();
    const DeviceIndex first = boards().first();
    QVERIFY(waitFor([dialog, first] { return dialog->tableOf(first)->rowCount() == SimulatedKivraBoard::Channels; }));
    QVERIFY(waitFor([&states] { return states.size() >= 2; }));
    // The click ran a calibration through the state machine and back.
    QCOMPARE(states[0][0].value<FsmState>(), FsmState::Calibrating);
    QCOMPARE(states[1][0].value<FsmState>(), FsmState::Ready);
    // The board's known baseline of channel 3 (measured with its noise), as the dialog shows it.
    const double mean = dialog->tableOf(first)->item(3, 0)->text().toDouble();
    QVERIFY2(qAbs(mean - SimulatedKivraBoard::defaultBaseline(3)) < 1.0, qPrintable(QString::number(mean)));
    // The results live in the configuration.
    QCOMPARE(dispatcher()->getAppConfigCache().deviceConfigs.value(first).calResult.nCh,
             quint32(SimulatedKivraBoard::Channels));
    QVERIFY(saveShot(dialog, QStringLiteral("kivra-calibration-dialog")));
    dialog->hide();
}

void tst_KivraWindowProgram::decodingSwitchReachesBoardsMadeLater()
{
    QAction *waveforms = m_window->findChild<QAction *>(QStringLiteral("actionShow_waveforms"));
    waveforms->setChecked(false);
    QVERIFY(m_window->xPlot()->isHidden());
    TarvelDeviceManager *manager = m_core->deviceManager;
    QCOMPARE(manager->companions.size(), 3);
    for (const auto &companion : manager->companions)
        QVERIFY(!companion->isDataDecodeEnabled());
    MonitorEventCombiner *combiner = KivraSignalRouter::instance()->monitorCombiner;
    QVERIFY(waitFor([combiner] { return !combiner->isDecodeEnabled(); }));

    // A board disabled and enabled again gets a new companion: it starts with decoding off.
    const DeviceIndex board = boards().last();
    BaseDeviceAppConfig config = dispatcher()->getAppConfigCache();
    config.deviceConfigs[board].enabled = false;
    dispatcher()->setConfig(config);
    QVERIFY(waitFor([manager, board] { return !manager->companions.contains(board); }));
    config.deviceConfigs[board].enabled = true;
    dispatcher()->setConfig(config);
    QVERIFY(waitFor([manager, board] { return manager->companions.contains(board); }));
    QVERIFY(!manager->companions.value(board)->isDataDecodeEnabled());

    waveforms->setChecked(true);
    QVERIFY(manager->companions.value(board)->isDataDecodeEnabled());
    QVERIFY(waitFor([combiner] { return combiner->isDecodeEnabled(); }));
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
}

void tst_KivraWindowProgram::screenshots()
{
    // Each picture shows what the step asserts.
    QAbstractItemModel *table = m_window->adcStatusWidget()->model();
    const auto allConnected = [table] {
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->index(row, DeviceStatusTableModel::StateColumn).data().toString() != QStringLiteral("Connected"))
                return false;
        return table->rowCount() == 3;
    };
    QVERIFY(waitFor(allConnected));
    // Every editor of the window and its dialogs takes the wheel only with focus.
    QCOMPARE(unguardedEditors(m_window), QStringList());
    QVERIFY(m_window->xPlot()->height() >= KivraMainWindow::plotMinimumHeight);
    QVERIFY(saveWindowShots(m_window, QStringLiteral("kivra"), QStringLiteral("main-window")));
    QVERIFY(saveShot(m_window->adcConfigWidget(), QStringLiteral("kivra-configuration-widget")));
    QVERIFY(saveShot(m_window->adcStatusWidget(), QStringLiteral("kivra-status-table")));
    m_window->lemoMuxDialog->show();
    QVERIFY(m_window->lemoMuxDialog->isVisible());
    QVERIFY(saveShot(m_window->lemoMuxDialog, QStringLiteral("kivra-lemo-mux-dialog")));
    m_window->preamplifierDialog->show();
    QVERIFY(m_window->preamplifierDialog->isVisible());
    QVERIFY(saveShot(m_window->preamplifierDialog, QStringLiteral("kivra-preamplifier-dialog")));
    m_window->findChild<QPushButton *>(QStringLiteral("pushButtonChannelsSetup"))->click();
    QVERIFY(m_window->channelsSetupForm && m_window->channelsSetupForm->isVisible()); // the button opened it
    // The channel tree: every board opens to its 64 channels.
    DeviceChTreeView *channels = m_window->channelsSetupForm->deviceTreeView();
    QVERIFY(channels->isSeparateChEn());
    DeviceChModel *channelModel = channels->treeModel();
    QVERIFY(waitFor([channelModel] { return channelModel->rowCount() == 3; }));
    QCOMPARE(channelModel->rowCount(channelModel->index(0, 0)), int(SimulatedKivraBoard::Channels));
    QVERIFY(!channels->isRowHidden(0, channelModel->index(0, 0)));
    QVERIFY(saveWindowShots(m_window->channelsSetupForm, QStringLiteral("kivra"), QStringLiteral("channels-setup")));
    QVERIFY(saveShot(m_window->channelsSetupForm, QStringLiteral("kivra-channels-setup")));
    m_window->findChild<QAction *>(QStringLiteral("actionChannel_map"))->trigger();
    QVERIFY(m_window->getChannelMapDialog() && m_window->getChannelMapDialog()->isVisible()); // the action opened it
    QVERIFY(saveShot(m_window->getChannelMapDialog(), QStringLiteral("kivra-channel-map")));
    m_window->sparseDialog->show();
    QVERIFY(m_window->sparseDialog->isVisible());
    QVERIFY(saveShot(m_window->sparseDialog, QStringLiteral("kivra-sparse-dialog")));
    qInfo().noquote() << QStringLiteral("Screenshots in %1").arg(screenshotDir());
}

void tst_KivraWindowProgram::desktopWindowAndDialogs()
{
    QEM_DESKTOP_ONLY();
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
    QStringList problems = Desktop::windowAndDialogProblems(m_window, QStringLiteral("kivra"), QStringLiteral("window"));
    // The store's warning read whole in the status bar, at the window's smallest width too.
    problems << StatusBarFit::warningProblems(m_window, QStringLiteral("kivra"), QStringLiteral("window-store-warning"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_KivraWindowProgram::desktopRunKeepsTheWindowWidth()
{
    QEM_DESKTOP_ONLY();
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
    QVERIFY(Desktop::showFramed(m_window).isEmpty());
    const int opened = m_window->width();
    const Desktop::WidthWatch watch(m_window);
    WaveformPlot *plot = m_window->xPlot();
    button(m_window, "pushButtonStart")->click();
    QVERIFY(waitFor([this] { return state() == FsmState::Running; }));
    QVERIFY(waitFor([plot] { return plot->curveCount() == 3 * SimulatedKivraBoard::Channels; }));
    QVERIFY(Desktop::saveShot(m_window, QStringLiteral("kivra"), QStringLiteral("window-running")));
    button(m_window, "pushButtonStop")->click();
    QVERIFY(waitFor([this] { return state() == FsmState::Ready; }));
    QCOMPARE(watch.widest(), opened);
}

QTEST_MAIN(tst_KivraWindowProgram)
#include "tst_KivraWindowProgram.moc"
