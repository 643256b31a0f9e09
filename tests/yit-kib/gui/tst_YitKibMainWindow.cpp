// The main window wired as the entry function wires it, on two simulated controllers: trigger
// settings reach the boards, a lowered trigger delay sends the clamped match window first, the
// calibration trigger's mask bits, the refresh that never echoes back as an edit, Start and Stop
// and the editors following the state machine, expert mode saved and restored, the soft reset,
// the channel waveform's and the channel table's edits reaching the boards, the dump reset and the
// counters dialog's reset, and screenshots of the window (normal, expert, during a run); during a
// run the "Hits" counts stay legible and the counters dialog names the board its numbers belong to.

#include "CoreWaits.h"
#include "Desktop.h"
#include "StatusBarFit.h"
#include "FreePort.h"
#include "GuiShots.h"
#include "KibDevice.h"
#include "KibDeviceGlobal.h"
#include "MessageCapture.h"
#include "WheelEvents.h"
#include "WindowShots.h"
#include "YitKibCore.h"
#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"
#include "gui/CalibrationTriggerWidget.h"
#include "gui/RcCountersModel.h"
#include "gui/YitKibCountersDialog.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibDeviceChTableView.h"
#include "gui/YitKibMainWindow.h"
#include "ui_YitKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/device/modules/PhysicalTriggerModule.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/models/DiscoverModel.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedYitKibBoard.h>

#include <QAction>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <qem-daq/gui/common/widthForAllColumns.h>
#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// The registry and the core know both boards by these indices. The simulator makes them once
// `simulate` is set to "2", so they can be looked up only after initTestCase has seen two devices.
const DeviceIndex board1(0xE3, 1);
const DeviceIndex board2(0xE3, 2);

// The cast gives null when the registry holds no board at this index or one of another class. The
// tests use the result straight away, so call this while the simulated boards exist, between
// initTestCase and cleanupTestCase.
SimulatedYitKibBoard *sim(const DeviceIndex &index)
{
    return qobject_cast<SimulatedYitKibBoard *>(SimulatedBoardRegistry::instance().board(index));
}

// The darkest grey drawn in a cell: its text.
int darkestGrey(QTableView *view, const QModelIndex &index)
{
    // Grabs just the cell's rectangle from the viewport, so the cell must be scrolled into view
    // first, as liveValuesDuringARun does. Grey runs from 0 for black to 255 for white, and the
    // search starts at 255, so a blank white cell returns 255. The result means "text" only where
    // dark text is drawn on a lighter ground.
    const QImage image = view->viewport()->grab(view->visualRect(index)).toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Answers the next message box with `button` once it is shown.
void answerMessageBox(QMessageBox::StandardButton button)
{
    // A modal box runs its own event loop and blocks its caller, so this has to be called before
    // the action that opens the box: the zero timer then fires inside that loop. If no message box
    // is the active modal widget by then, nothing is clicked. The box must offer `button`, because
    // the lookup gives null for one it lacks.
    QTimer::singleShot(0, qApp, [button] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(button)->click();
    });
}

} // namespace

// Qt Test runs these slots in the order they are declared, all on one window and one core, so
// settings left by one test are the starting point of the next. The tests that look at the
// defaults come before those that edit, and tests that need a certain state first wait for it or
// set it themselves.
class tst_YitKibMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void wiring();
    void controlsShowWhatTheBoardsGet();
    void settingsReachTheBoards();
    void loweredDelayClampsMatchWindow();
    void calibrationTriggerMaskBits();
    void refreshDoesNotEcho();
    void heldValuesBeyondTheRanges_data();
    void heldValuesBeyondTheRanges();
    void startStopFollowTheStateMachine();
    void expertMode();
    void softReset();
    void noEnabledBoard();
    void discoveryShowsControllersOnly();
    void strayWheelScrollsTypedNumberOnce();
    void channelTableColumnsWhole();
    void liveValuesDuringARun();
    // On a desktop with a window manager.
    void desktopWindowAndDialogs();
    void desktopRunKeepsTheWindowWidth();
    void channelWaveformReachesTheBoards();
    void channelTableEditsReachTheBoards();
    void dumpResetRestartsEveryBoardsStream();
    void countersDialogResetClearsTheBoards();

private:
    bool reach(FsmState state);
    static PhysicalTriggerConfig committed()
    {
        // What the dispatcher has accepted, as opposed to held(), which is the window's own copy.
        // An edit may take a turn of the event loop to get here, so the tests mostly wait for this
        // value with QTRY macros.
        return KibConfigDispatcher::instance()->getAppConfigCache().commonConfig.kibCoreConfig;
    }
    static QVector<quint16> clearWrites(const DeviceIndex &board)
    {
        // The values written to the clear register of one board, whose address is the trigger
        // module's base plus the register's offset. Tests compare the length of this list before
        // and after an action, since earlier runs may have added entries.
        return sim(board)->writesTo(quint16(sim(board)->physicalTriggerBase() + PhysicalTriggerModule::REG_CLEAR));
    }
    // The configuration as the window itself holds it, including values its boxes cannot offer;
    // refreshDoesNotEcho finds a match window of 30 here while the box's maximum is 10.
    PhysicalTriggerConfig held() const { return m_window->config.commonConfig.kibCoreConfig; }

    // Declared first and so destroyed last: the directory holding the configuration database has
    // to outlive the core and the window.
    QTemporaryDir m_dir;
    std::unique_ptr<YitKibMainWindow> m_window;
    std::unique_ptr<YitKibCore> m_core;
};

void tst_YitKibMainWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Widgets take the default locale when they are built, so it is fixed before the window
    // exists. Number texts, such as those with group separators in heldValuesBeyondTheRanges, then
    // do not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Test mode moves the standard paths away from the user's own. The organisation and
    // application names give QSettings a store of its own and must be set before clear(), which
    // then removes what an earlier run saved, such as the expert mode switch.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("qem-test"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_YitKibMainWindow"));
    QSettings().clear();
    // The program kind and the options are process-wide, and they are filled in before the window
    // and the core are constructed.
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath("config.sqlite");
    // A port found free at run time keeps this test from colliding with another program or a
    // parallel test on a fixed one.
    options.rcPort = freeTcpPort();
    options.simulate = QStringLiteral("2");

    m_window = std::make_unique<YitKibMainWindow>();
    // The order follows the wiring: the editors and the window are handed to the router first,
    // then the core and its state machine, and connectAll comes once all of them are known.
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    router.connectTriggerEditors(m_window.get());
    router.setReadoutAppMainWindow(m_window.get());
    m_window->show();
    // The test screen is 800x600: the window as it opens on a 1366x768 one (a desktop has its own).
    if (!Desktop::active())
        m_window->resize(1366, 768);
    m_core = std::make_unique<YitKibCore>();
    router.setReadoutAppCore(m_core.get());
    router.setDeviceMgrFsm(m_core->fsm);
    router.connectAll();
    m_core->announceProgram();
    // The boards turn up asynchronously after the program is announced. Nothing below may call
    // sim() before both are in the core's device map.
    QTRY_COMPARE_WITH_TIMEOUT(m_core->devices.size(), 2, 20000);
    QVERIFY(reach(FsmState::Ready));
    // Waits for the reset that belongs to start-up, so that it cannot fall into the middle of a
    // later test; softReset counts resets exactly.
    QTRY_VERIFY(sim(board1)->resetCount() >= 1);
}

void tst_YitKibMainWindow::cleanupTestCase()
{
    // Taken down in the reverse of the order of construction, the core while the window still
    // exists. The option is cleared as well because the options object outlives this class.
    m_core.reset();
    m_window.reset();
    FrameworkOptions::instance().simulate.clear();
}

bool tst_YitKibMainWindow::reach(FsmState state)
{
    return waitForCoreState(*m_core, state, 20000);
}

void tst_YitKibMainWindow::wiring()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("qem-yit-kib"));
    // The settings column makes room for its own scroll bar: its controls are not cut at the right.
    QCOMPARE(m_window->ui->scrollArea->horizontalScrollBar()->maximum(), 0);
    const YitKibSignalRouter &router = YitKibSignalRouter::instance();
    QCOMPARE(router.mainWindow.data(), m_window.get());
    QCOMPARE(router.chModel.data(), m_window->chModel);
    QCOMPARE(router.countersModels.size(), 3);
    KibConfigDispatcher *d = KibConfigDispatcher::instance();
    // Exactly one connection per editor: with none, a committed change would not reach the widget,
    // and with two it would be delivered twice.
    QCOMPARE(d->connectionCount(m_window->ui->widgetSpill, QStringLiteral("SpillConfig")), 1);
    QCOMPARE(d->connectionCount(m_window->ui->widgetTrig, QStringLiteral("RcTrigConfig")), 1);
    QCOMPARE(d->connectionCount(m_window->chModel, QStringLiteral("PhysicalTriggerConfig")), 1);
    QCOMPARE(m_window->chModel->rowCount(), 16);
    QCOMPARE(m_window->getDeviceStatusTableView(),
             static_cast<DeviceStatusTableView *>(m_window->ui->deviceStatusTableView));
}

// From the defaults on (match window 2 above a trigger delay of 0, calibration period 0 below the
// box's 125): each box shows what is committed and written to the boards.
void tst_YitKibMainWindow::controlsShowWhatTheBoardsGet()
{
    // This lambda hides the static member of the same name and reads the same cache.
    KibConfigDispatcher *dispatcher = KibConfigDispatcher::instance();
    const auto committed = [dispatcher] { return dispatcher->getAppConfigCache().commonConfig.kibCoreConfig; };
    QSpinBox *matchWin = m_window->ui->spinBoxMatchWin;
    QSpinBox *period = m_window->ui->groupBoxCalibTrigger->spinBoxPeriod;
    // The default period of 0 lies below the box's smallest value, so box and configuration can
    // agree only after one has followed the other. The test waits for that agreement and does not
    // assume which number they settle on.
    QTRY_COMPARE(quint32(period->value()), committed().calibTrigger.period);
    QCOMPARE(quint16(matchWin->value()), committed().matchWin);
    QCOMPARE(committed().matchWin, PhysicalTriggerConfig().matchWin); // the default is kept, and shown
    // One unit is 8 ns: the default match window of 2 gives 2 x 8 = 16 ns. The other time labels
    // in these tests follow the same factor.
    QCOMPARE(m_window->ui->labelMatchWinTime->text(), QStringLiteral("16ns"));
    // The program's own defaults lie inside the ranges: nothing comes up marked.
    for (const HeldValueSpinBox *box : m_window->findChildren<HeldValueSpinBox *>())
        QVERIFY2(!box->isHeldOutsideRange(), qPrintable(box->objectName() + QLatin1Char(' ') + box->toolTip()));
    QVERIFY(matchWin->toolTip().isEmpty());
    // One field is looked up on the first board and another on the second, so a configuration sent
    // to a single board would fail here.
    QTRY_COMPARE(sim(board1)->writtenConfig().matchWin, quint16(matchWin->value()));
    QTRY_COMPARE(sim(board2)->writtenConfig().calibTrigger.period, quint32(period->value()));

    // Enabling the calibration trigger sends the period the box shows.
    m_window->ui->groupBoxCalibTrigger->checkBoxEn->setChecked(true);
    // Once the enabled flag is committed, the period must have come along with it and be at least
    // 125, not the default 0.
    QTRY_VERIFY(committed().calibTrigger.enabled);
    QCOMPARE(committed().calibTrigger.period, quint32(period->value()));
    QVERIFY(committed().calibTrigger.period >= 125);
    m_window->ui->groupBoxCalibTrigger->checkBoxEn->setChecked(false);

    // Raising the trigger delay keeps the match window the boards get on show.
    m_window->ui->spinBoxTrigDelay->setValue(5);
    QTRY_COMPARE(committed().trigDelay, quint16(5));
    QCOMPARE(quint16(matchWin->value()), committed().matchWin);
    QCOMPARE(committed().matchWin, PhysicalTriggerConfig().matchWin);
    QVERIFY(matchWin->toolTip().isEmpty());
}

void tst_YitKibMainWindow::settingsReachTheBoards()
{
    // The labels are computed in the window at once, 100 x 8 = 800 ns and 60 x 8 = 480 ns, so they
    // are compared without waiting. The boards are reached through the core and need the QTRY
    // macros.
    m_window->ui->spinBoxTrigDelay->setValue(100);
    m_window->ui->spinBoxL0Extend->setValue(60);
    QCOMPARE(m_window->ui->labelTrigDelayTime->text(), QStringLiteral("800ns"));
    QCOMPARE(m_window->ui->labelL0ExtendTime->text(), QStringLiteral("480ns"));
    QTRY_COMPARE(sim(board1)->writtenConfig().trigDelay, quint16(100));
    QTRY_COMPARE(sim(board2)->writtenConfig().l0Extend, quint16(60));
    // A channel edit from the table reaches them too.
    YitKibDeviceChModel *model = m_window->chModel;
    // The row of the table is the bit of the mask: ticking row 7 sets 1 << 7 = 128 in startMask.
    QVERIFY(model->setData(model->index(7, YitKibDeviceChModel::ColStartBit), int(Qt::Checked), Qt::CheckStateRole));
    QTRY_VERIFY(sim(board2)->writtenConfig().startMask & (1u << 7));
}

void tst_YitKibMainWindow::loweredDelayClampsMatchWindow()
{
    // The delay goes first, because it limits the match window: with a smaller delay still set,
    // the box could refuse the 50.
    m_window->ui->spinBoxTrigDelay->setValue(100);
    m_window->ui->spinBoxMatchWin->setValue(50);
    // Both edits have to be through before the spy is created, or they would be counted among the
    // two signals expected below.
    QTRY_COMPARE(held().matchWin, quint16(50));
    QSignalSpy edits(m_window.get(), &ReadoutAppMainWindow::configChanged);
    // Lowering the delay from 100 to 20 leaves the window of 50 above its new limit, so one change
    // by the user yields two signals: first window 20 with delay 100, then window 20 with delay
    // 20. In the other order there would be a step with window 50 and delay 20, which breaks the
    // rule that the window does not exceed the delay.
    m_window->ui->spinBoxTrigDelay->setValue(20);
    QCOMPARE(edits.size(), 2);
    const PhysicalTriggerConfig first = edits[0][0].value<BaseDeviceAppConfig>().commonConfig.kibCoreConfig;
    const PhysicalTriggerConfig second = edits[1][0].value<BaseDeviceAppConfig>().commonConfig.kibCoreConfig;
    QCOMPARE(first.matchWin, quint16(20));
    QCOMPARE(first.trigDelay, quint16(100));
    QCOMPARE(second.matchWin, quint16(20));
    QCOMPARE(second.trigDelay, quint16(20));
    QCOMPARE(m_window->ui->labelMatchWinTime->text(), QStringLiteral("160ns"));
}

void tst_YitKibMainWindow::calibrationTriggerMaskBits()
{
    CalibrationTriggerWidget *calib = m_window->ui->groupBoxCalibTrigger;
    calib->checkBoxEn->setChecked(true);
    // One check box drives three things together: its bit in the start mask, the same bit in the
    // read mask and the enabled flag.
    QTRY_VERIFY(held().startMask & PhysicalTriggerConfig::CALIB_TRIGGER_BIT);
    QVERIFY(held().readMask & PhysicalTriggerConfig::CALIB_TRIGGER_BIT);
    QVERIFY(held().calibTrigger.enabled);
    // The channels' bits share this mask with the calibration bit. They are kept aside here to
    // show that switching the trigger off clears its own bit and leaves theirs alone;
    // settingsReachTheBoards has set the one of channel 7.
    const quint32 otherBits = held().startMask & ~PhysicalTriggerConfig::CALIB_TRIGGER_BIT;
    calib->checkBoxEn->setChecked(false);
    QTRY_VERIFY(!(held().startMask & PhysicalTriggerConfig::CALIB_TRIGGER_BIT));
    QCOMPARE(held().startMask, otherBits);
    QVERIFY(!(held().readMask & PhysicalTriggerConfig::CALIB_TRIGGER_BIT));
}

void tst_YitKibMainWindow::refreshDoesNotEcho()
{
    // Both spies are made before the refresh, one for edits going out of the window and one for
    // cells redrawn in the channel table.
    QSignalSpy edits(m_window.get(), &ReadoutAppMainWindow::configChanged);
    QSignalSpy cells(m_window->chModel, &QAbstractItemModel::dataChanged);
    BaseDeviceAppConfig cfg = m_window->config;
    PhysicalTriggerConfig &b = cfg.commonConfig.kibCoreConfig;
    b.trigDelay = 10;
    b.matchWin = 30; // larger than the delay: shown as held, marked
    b.latency = 99;
    // The second member is the period: 125000 units of 8 ns make 1,000,000 ns, which the label
    // shows as 1ms.
    b.calibTrigger = {true, 125000, 3, 250};
    // A key different from the current one makes the window take the configuration as new; the
    // repeat further down passes the current key and is ignored.
    m_window->setConfig(m_window->configKey + 1000, cfg);
    // Filling the boxes makes them change value, and if that went out as configChanged the refresh
    // would come back as an edit. `updating` has to be back at 0 afterwards, since the refresh is
    // over.
    QCOMPARE(edits.size(), 0);
    QCOMPARE(m_window->updating, 0);
    QCOMPARE(m_window->ui->spinBoxMatchWin->value(), 30);
    QVERIFY(m_window->ui->spinBoxMatchWin->isHeldOutsideRange());
    // The range follows the delay of 10 while the box still shows 30. Value and range are kept
    // apart, so an inconsistent configuration is visible instead of being quietly cut to 10.
    QCOMPARE(m_window->ui->spinBoxMatchWin->maximum(), 10);
    QCOMPARE(held().matchWin, quint16(30));
    QCOMPARE(m_window->ui->spinBoxLatency->value(), 99);
    QCOMPARE(m_window->ui->groupBoxCalibTrigger->labelPeriodUs->text(), QStringLiteral("1ms"));
    QCOMPARE(m_window->ui->labelMatchWinTime->text(), QStringLiteral("240ns"));
    // The same configuration again: nothing refreshed, the control state not run.
    cells.clear();
    m_window->setConfig(m_window->configKey, cfg);
    QCOMPARE(cells.size(), 0);
    QCOMPARE(edits.size(), 0);
}

void tst_YitKibMainWindow::heldValuesBeyondTheRanges_data()
{
    // The name picks both the member of the configuration to overwrite and the box to inspect, so
    // a new row needs a matching entry in the test's map and in its if chain.
    QTest::addColumn<QString>("field");
    QTest::addColumn<qint64>("value");
    // Too large because the test sets the trigger delay to 10; the limit comes from that setting
    // and not from a fixed range.
    QTest::newRow("match window above the delay") << "matchWin" << qint64(30);
    QTest::newRow("latency below") << "latency" << qint64(1);
    QTest::newRow("latency above") << "latency" << qint64(200);
    QTest::newRow("read points below") << "readPoints" << qint64(0);
    QTest::newRow("read points above") << "readPoints" << qint64(300);
    // 3000000000 is above the largest int, 2147483647, but below 4294967296, so it fits the
    // unsigned 32-bit field and not a plain spin box. That is why the column and heldValue() are
    // 64 bits wide.
    QTest::newRow("calibration period beyond int") << "period" << qint64(3000000000);
    QTest::newRow("calibration offset beyond int") << "offset" << qint64(3000000000);
}

// Each range-limited box fed a held value it cannot offer: shown as held, marked, nothing sent.
void tst_YitKibMainWindow::heldValuesBeyondTheRanges()
{
    QFETCH(QString, field);
    QFETCH(qint64, value);
    // Configuration and key are kept so that the last line can put both back; each row then starts
    // from the same window state.
    const BaseDeviceAppConfig before = m_window->config;
    const ConfigKey beforeKey = m_window->configKey;
    BaseDeviceAppConfig cfg = before;
    PhysicalTriggerConfig &b = cfg.commonConfig.kibCoreConfig;
    // A fixed starting point for the limited fields, from which one is then overwritten. The delay
    // of 10 is the limit that the match window row exceeds.
    b.trigDelay = 10;
    b.matchWin = 5;
    b.latency = 50;
    b.readPoints = 50;
    b.calibTrigger = {false, 1000, 3, 250};
    const std::map<QString, HeldValueSpinBox *> boxes{
        {"matchWin", m_window->ui->spinBoxMatchWin},
        {"latency", m_window->ui->spinBoxLatency},
        {"readPoints", m_window->ui->spinBoxReadPoints},
        {"period", m_window->ui->groupBoxCalibTrigger->spinBoxPeriod},
        {"offset", m_window->ui->groupBoxCalibTrigger->spinBoxOffset}};
    // The casts go to the type of each field, so the row's value must fit it. Any name not listed
    // falls through to the calibration offset.
    if (field == QLatin1String("matchWin"))
        b.matchWin = quint16(value);
    else if (field == QLatin1String("latency"))
        b.latency = decltype(b.latency)(value);
    else if (field == QLatin1String("readPoints"))
        b.readPoints = decltype(b.readPoints)(value);
    else if (field == QLatin1String("period"))
        b.calibTrigger.period = quint32(value);
    else
        b.calibTrigger.offset = quint32(value);
    QSignalSpy edits(m_window.get(), &ReadoutAppMainWindow::configChanged);
    m_window->setConfig(m_window->configKey + 2000, cfg);
    // at() throws for a name missing from the map, where operator[] would insert a null pointer.
    HeldValueSpinBox *box = boxes.at(field);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(box->heldValue(), value);
    // The expected text has to follow the box's own style: with group separators 3000000000 reads
    // 3,000,000,000 in the locale set by initTestCase, without them it is plain digits.
    const QString text = box->isGroupSeparatorShown() ? QLocale().toString(value) : QString::number(value);
    QCOMPARE(box->text(), text);
    QVERIFY(box->isHeldOutsideRange());
    QVERIFY2(box->toolTip().contains(QStringLiteral("Held value %1 lies outside the range").arg(text)),
             qPrintable(box->toolTip()));
    // Comparing the whole configuration shows that the odd value was kept as it came and that no
    // other field was adjusted to suit it.
    QCOMPARE(m_window->config, cfg);
    m_window->setConfig(beforeKey, before);
}

void tst_YitKibMainWindow::startStopFollowTheStateMachine()
{
    QVERIFY(reach(FsmState::Ready));
    // The window hears of the state separately from the core that reach() asks, so its buttons may
    // follow a moment later.
    QTRY_VERIFY(m_window->ui->pushButtonStart->isEnabled());
    QVERIFY(!m_window->ui->pushButtonStop->isEnabled());
    // Judged within the settings column, which expert mode switches as a whole.
    QWidget *column = m_window->ui->scrollAreaWidgetContents;
    QVERIFY(m_window->ui->groupBoxMW_TD->isEnabledTo(column));
    m_window->ui->pushButtonStart->click();
    QVERIFY(reach(FsmState::Running));
    QTRY_VERIFY(m_window->ui->pushButtonStop->isEnabled());
    QVERIFY(!m_window->ui->pushButtonStart->isEnabled());
    for (QWidget *editor : std::initializer_list<QWidget *>{m_window->ui->groupBoxMW_TD, m_window->ui->groupBoxL0Extend,
                                                            m_window->ui->groupBoxChWaveform, m_window->ui->groupBoxAuxCh,
                                                            m_window->ui->widgetSpill})
        QVERIFY2(!editor->isEnabledTo(column), qPrintable(editor->objectName()));
    // The resets and the device table's controls are locked during a run, while the actions in the
    // loop below, the soft clear among them, stay available.
    QVERIFY(!m_window->ui->actionReset_DravnetDump->isEnabled());
    QVERIFY(!m_window->ui->actionSend_soft_reset->isEnabled());
    QVERIFY(!m_window->ui->deviceStatusTableView->isControlEnabled());
    for (QAction *stays : {m_window->ui->actionPrint_FSM_inputs, m_window->ui->actionCounters_dialog,
                           m_window->ui->actionSend_soft_clear, m_window->ui->actionShow_experts_settings})
        QVERIFY2(stays->isEnabled(), qPrintable(stays->objectName()));
    QVERIFY(!m_window->chModel->editEnabled);
    // During the run the boards count: the table shows their hits.
    YitKibDeviceChModel *model = m_window->chModel;
    // A text starting with '-' stands for no count yet. The next wait also rules out a count of
    // zero; a positive count does not begin with '0'. Row 15 is the last of the table's 16
    // channels.
    QTRY_VERIFY_WITH_TIMEOUT(!model->data(model->index(15, YitKibDeviceChModel::ColHits)).toString().startsWith('-'), 5000);
    // Counting starts with the soft run, one status read into the run.
    QTRY_VERIFY_WITH_TIMEOUT(!model->data(model->index(15, YitKibDeviceChModel::ColHits)).toString().startsWith('0'), 10000);
    QVERIFY(saveShot(m_window.get(), "main-window-running"));
    const QModelIndex hits = model->index(15, YitKibDeviceChModel::ColHits);
    YitKibDeviceChTableView *table = m_window->ui->kibTableView;
    // The last row may lie outside the visible part, and a picture of the table would then miss
    // it, so the test waits until the cell's rectangle meets the viewport.
    table->scrollTo(hits);
    QTRY_VERIFY(table->viewport()->rect().intersects(table->visualRect(hits)));
    QVERIFY(saveShot(table, "channel-table-running"));
    m_window->ui->pushButtonStop->click();
    QVERIFY(reach(FsmState::Ready));
    QTRY_VERIFY(m_window->ui->pushButtonStart->isEnabled());
    QVERIFY(m_window->ui->groupBoxMW_TD->isEnabledTo(column));
}

void tst_YitKibMainWindow::expertMode()
{
    QAction *expert = m_window->ui->actionShow_experts_settings;
    // Checking and then unchecking makes the action emit its signal whatever state it was in;
    // setChecked(false) on an action already off would do nothing and leave the effects untested.
    expert->setChecked(true);
    expert->setChecked(false);
    // isHidden() asks whether this group itself was hidden, while isVisible() would also be false
    // merely because a parent is not on show.
    QVERIFY(m_window->ui->groupBoxL0Extend->isHidden());
    QVERIFY(!m_window->ui->scrollAreaWidgetContents->isEnabled());
    QVERIFY(!m_window->chModel->showExperts);
    QVERIFY(saveShot(m_window.get(), "main-window"));
    {
        QSettings settings;
        m_window->saveAppGuiSettings(settings);
        QCOMPARE(settings.value("MW/showExperts").toBool(), false);
        // The stored value is turned to the opposite of the window's state, so the checks after
        // loading can pass only if loading really applies it.
        settings.setValue("MW/showExperts", true);
        m_window->loadAppGuiSettings(settings);
    }
    QVERIFY(expert->isChecked());
    QVERIFY(!m_window->ui->groupBoxL0Extend->isHidden());
    QVERIFY(m_window->ui->scrollAreaWidgetContents->isEnabled());
    QVERIFY(m_window->chModel->showExperts);
    QVERIFY(saveShot(m_window.get(), "main-window-expert"));
    QSettings settings;
    m_window->saveAppGuiSettings(settings);
    QCOMPARE(settings.value("MW/showExperts").toBool(), true);
    // Missing: off.
    settings.remove("MW/showExperts");
    m_window->loadAppGuiSettings(settings);
    QVERIFY(!expert->isChecked());
}

void tst_YitKibMainWindow::softReset()
{
    QVERIFY(reach(FsmState::Ready));
    const int resetsBefore = sim(board1)->resetCount();
    // A recognisable value for the reset to wipe. It has to be on the board before the reset, so
    // that finding it there again later means it was written anew.
    m_window->ui->spinBoxL0Extend->setValue(77);
    QTRY_COMPARE(sim(board1)->writtenConfig().l0Extend, quint16(77));
    // The answer is set up first because trigger() does not return until the box is closed. For
    // the same reason the reset counts can be compared right after it, without waiting.
    answerMessageBox(QMessageBox::No);
    m_window->ui->actionSend_soft_reset->trigger();
    QCOMPARE(sim(board1)->resetCount(), resetsBefore);
    answerMessageBox(QMessageBox::Yes);
    m_window->ui->actionSend_soft_reset->trigger();
    QCOMPARE(sim(board1)->resetCount(), resetsBefore + 1);
    // The second board is measured against the first one's count, which holds as long as both have
    // been reset equally often since start-up.
    QCOMPARE(sim(board2)->resetCount(), resetsBefore + 1);
    // Back at its factory settings for a moment, then written again.
    QTRY_COMPARE(sim(board1)->writtenConfig().l0Extend, quint16(77));
    QTRY_COMPARE(sim(board2)->writtenConfig().l0Extend, quint16(77));
}

void tst_YitKibMainWindow::noEnabledBoard()
{
    YitKibMainWindow lonely; // holds the default configuration: no board at all
    // This window is not registered with the router, so no state reaches it by itself. Telling it
    // Ready by hand gives it the state in which Start is allowed.
    lonely.onFsmStateChange(FsmState::Ready);
    QSignalSpy start(&lonely, &YitKibMainWindow::performLocalStart);
    // Capturing begins before the click, since the message is the visible result of a refused
    // start.
    MessageCapture log;
    lonely.ui->pushButtonStart->click();
    QCOMPARE(start.size(), 0);
    QVERIFY(log.contains(QStringLiteral("There is no enabled device")));
    // While a peer is in charge the buttons do nothing, even if enabled.
    lonely.config = m_window->config;
    lonely.remoteControlActive = true;
    // click() does nothing on a disabled button. Enabling it by force makes sure that the handler
    // itself turns the click away.
    lonely.ui->pushButtonStart->setEnabled(true);
    lonely.ui->pushButtonStart->click();
    QCOMPARE(start.size(), 0);
}

void tst_YitKibMainWindow::discoveryShowsControllersOnly()
{
    // A board of another family on the network never reaches the discovery dialog.
    const DeviceIndex other(0xD8, 0x77);
    // The first part of the index, 0xD8, differs from the controllers' 0xE3 and puts this board in
    // another family.
    SimulatedBoardRegistry::instance().add(SimulatedBoardFactory::createGeneric(other));
    DiscoverModel *model = m_window->discoverDialog->model();
    QTRY_VERIFY(model->rowOf(board1) >= 0);
    // Discovery has announced it; the dialog hears every announcement as it is made.
    QTRY_VERIFY_WITH_TIMEOUT(LldpDiscovery::instance()->getCache().contains(other), 10000);
    QCOMPARE(model->rowOf(other), -1);
    QCOMPARE(model->rowCount(), 2);
    // Taken out again so that the later tests find just the two controllers on the simulated
    // network.
    SimulatedBoardRegistry::instance().remove(other);
}

// A wheel turn over "Rate in spill, Hz" while scrolling the settings column changes nothing; a
// number typed there reaches the boards once, when finished.
void tst_YitKibMainWindow::strayWheelScrollsTypedNumberOnce()
{
    QCOMPARE(unguardedEditors(m_window.get()), QStringList());
    QAction *expert = m_window->ui->actionShow_experts_settings;
    const bool wasExpert = expert->isChecked();
    expert->setChecked(true); // the settings column is editable
    const QList<QDoubleSpinBox *> rates = m_window->ui->widgetTrig->findChildren<QDoubleSpinBox *>();
    QVERIFY(!rates.isEmpty());
    QDoubleSpinBox *rate = rates.first();
    // The box is brought into view first, as it would be under the pointer of someone scrolling
    // the column.
    m_window->ui->scrollArea->ensureWidgetVisible(rate);
    QSignalSpy edits(m_window->ui->widgetTrig, &RcTrigControlWidget::rcTrigCfgChanged);
    const double before = rate->value();
    turnWheel(rate);
    turnWheel(rate, 2);
    QCOMPARE(rate->value(), before);
    QCOMPARE(edits.count(), 0);

    // Keyboard focus is given to a widget only in an active window, so the window must be active
    // before setFocus() can take effect and Tab can move the focus on.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    rate->setFocus();
    QTRY_VERIFY(rate->hasFocus());
    // Selecting the old number lets the typed digits replace it instead of being added to it.
    rate->selectAll();
    QTest::keyClicks(rate, QStringLiteral("1200"));
    // Passing through 1, 12 and 120 on the way to 1200 must send nothing, or the boards would
    // briefly run at those rates. Leaving the box with Tab finishes the number and gives the
    // single signal.
    QCOMPARE(edits.count(), 0);
    QTest::keyClick(rate, Qt::Key_Tab);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(rate->value(), 1200.0);
    expert->setChecked(wasExpert);
}

// The channel table shows every column whole ("AfterTime" and the growing "Hits" among them) where
// the screen has the width; where it lacks it (this test's screen is 800 px wide) the window keeps
// inside the screen and the table alone scrolls sideways.
void tst_YitKibMainWindow::channelTableColumnsWhole()
{
    YitKibDeviceChTableView *table = m_window->ui->kibTableView;
    QVERIFY(holdsAllColumns(table));
    QVERIFY(!m_window->findChild<QWidget *>(QStringLiteral("centralScrollArea")));
    // Two conditions decide which outcome is right: the screen must take the window's smallest
    // width, and the table must have been given the full width of its columns as its minimum. If
    // either fails, the table has to offer a sideways scroll range, or the last columns could not
    // be reached.
    if (m_window->screen()->availableGeometry().width() >= m_window->minimumSizeHint().width()
        && table->minimumWidth() >= table->property("qemColumnsWidth").toInt())
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
    else
        QVERIFY(table->horizontalScrollBar()->maximum() > 0);
    QVERIFY(saveWindowShots(m_window.get(), QStringLiteral("yit-kib"), QStringLiteral("main-window")));
    m_window->countersDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window->countersDialog));
    QCOMPARE(screenFitProblem(m_window->countersDialog), QString());
    QVERIFY(saveWindowShots(m_window->countersDialog, QStringLiteral("yit-kib"), QStringLiteral("counters-dialog")));
    m_window->countersDialog->hide();
}

void tst_YitKibMainWindow::liveValuesDuringARun()
{
    // The last counters each board reported, as the boards send them. The boards go on reporting
    // after this test: the connections end with `listening`, before `reported` is gone.
    QMap<DeviceIndex, BaseDevCounters> reported;
    QObject listening;
    for (auto it = m_core->devices.cbegin(); it != m_core->devices.cend(); ++it) {
        // Copied into the lambda below by value, because the loop variable is gone when the board
        // reports; `reported` is shared by reference and keeps the latest counters per board.
        const DeviceIndex index = it.key();
        auto *board = qobject_cast<KibDevice *>(it.value()->getDevice());
        QVERIFY(board);
        connect(board, &KibDevice::countersUpdated, &listening, [&reported, index](const BaseDevCountersMap &counters) {
            reported.insert(index, counters.value(DevCountersTypes::Input));
        });
    }
    QVERIFY(reach(FsmState::Ready));
    m_window->ui->pushButtonStart->click();
    QVERIFY(reach(FsmState::Running));
    QVERIFY(!m_window->chModel->editEnabled);

    // The counts are drawn in the text colour, not greyed with the locked settings.
    YitKibDeviceChTableView *table = m_window->ui->kibTableView;
    const QModelIndex hits = m_window->chModel->index(0, YitKibDeviceChModel::ColHits);
    table->scrollTo(hits);
    // A count must be drawn before its colour can be judged, so the placeholder starting with '-'
    // is waited out first.
    QTRY_VERIFY_WITH_TIMEOUT(!hits.data().toString().startsWith('-'), 10000);
    const QPalette palette = table->palette();
    const int locked = qGray(palette.color(QPalette::Disabled, QPalette::Text).rgb());
    const int legible = qGray(palette.color(QPalette::Active, QPalette::Text).rgb());
    // The halfway point between the two palette greys separates the cases. With text at 0 and
    // locked text at 120, for example, the limit is 60: a darkest pixel of 10 passes as normal
    // text and one of 120 fails as greyed. The middle leaves room for smoothed glyph edges.
    QVERIFY2(darkestGrey(table, hits) < (locked + legible) / 2,
             qPrintable(QStringLiteral("Hits drawn at grey %1 (text %2, locked %3)")
                            .arg(darkestGrey(table, hits)).arg(legible).arg(locked)));
    QVERIFY(saveShot(table, "channel-table-hits-running"));

    // Each page of the counters dialog names the board whose numbers it shows.
    YitKibCountersDialog *dialog = m_window->countersDialog;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The same position is used for the model and the label, so both belong to the first page,
    // which shows the Input counters recorded above.
    RcCountersModel *input = dialog->models.at(0);
    QLabel *label = dialog->boardLabels.at(0);
    QVERIFY(label->isVisible());
    // The table can lag behind the latest report, so the comparison is repeated until the two
    // meet. contains() is asked first because value() gives default counters for a board that has
    // not reported, and those could match an empty table.
    QTRY_VERIFY_WITH_TIMEOUT(input->boardIndex.isValid() && reported.contains(input->boardIndex)
                                 && input->table == reported.value(input->boardIndex),
                             10000);
    // Read right after the match, while the model's board index is still the one whose numbers
    // were compared.
    QCOMPARE(label->text(), QStringLiteral("Counters of board %1").arg(input->boardIndex.toString()));
    QVERIFY(saveShot(dialog, "counters-dialog-running"));
    dialog->hide();

    m_window->ui->pushButtonStop->click();
    QVERIFY(reach(FsmState::Ready));
}

void tst_YitKibMainWindow::desktopWindowAndDialogs()
{
    QEM_DESKTOP_ONLY();
    // Problems are collected from both checks and reported together, one to a line, so a single
    // run tells everything that does not fit.
    QStringList problems = Desktop::windowAndDialogProblems(m_window.get(), QStringLiteral("yit-kib"), QStringLiteral("window"));
    // The store's warning read whole in the status bar, at the window's smallest width too.
    problems << StatusBarFit::warningProblems(m_window.get(), QStringLiteral("yit-kib"), QStringLiteral("window-store-warning"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_YitKibMainWindow::desktopRunKeepsTheWindowWidth()
{
    QEM_DESKTOP_ONLY();
    QVERIFY(reach(FsmState::Ready));
    QTRY_VERIFY(m_window->ui->pushButtonStart->isEnabled());
    QVERIFY(Desktop::showFramed(m_window.get()).isEmpty());
    // Measured once the window is shown with its frame; this is the width that the run must keep.
    const int opened = m_window->width();
    // The watch starts before the run and records the widest the window gets. The final width
    // alone would miss a window that grew with the counts and then shrank back.
    const Desktop::WidthWatch watch(m_window.get());
    m_window->ui->pushButtonStart->click();
    QVERIFY(reach(FsmState::Running));
    // The counts grow over several status reads.
    YitKibDeviceChModel *model = m_window->chModel;
    const QModelIndex hits = model->index(15, YitKibDeviceChModel::ColHits);
    QTRY_VERIFY_WITH_TIMEOUT(!hits.data().toString().startsWith('-') && !hits.data().toString().startsWith('0'), 10000);
    // Three changes of the text give the numbers time to gain digits, which is when a column, and
    // the window with it, would want to become wider.
    for (int read = 0; read < 3; ++read) {
        const QString before = hits.data().toString();
        QTRY_VERIFY_WITH_TIMEOUT(hits.data().toString() != before, 10000);
    }
    QVERIFY(Desktop::saveShot(m_window.get(), QStringLiteral("yit-kib"), QStringLiteral("window-running")));
    // The settings column, the spill status filled in, needs no horizontal scroll bar.
    QCOMPARE(m_window->ui->scrollArea->horizontalScrollBar()->maximum(), 0);
    m_window->ui->pushButtonStop->click();
    QVERIFY(reach(FsmState::Ready));
    QCOMPARE(watch.widest(), opened);
    QCOMPARE(m_window->width(), opened);
    // Every column header whole, "AfterTime" the last.
    YitKibDeviceChTableView *table = m_window->ui->kibTableView;
    QHeaderView *header = table->horizontalHeader();
    const int last = YitKibDeviceChModel::ColAfterTime;
    // The section is at least as wide as its header text asks for. The next check is about
    // position: its right edge lies inside the viewport, or a scroll bar is there to reach it.
    QVERIFY(header->sectionSize(last) >= header->sectionSizeHint(last));
    QVERIFY2(header->sectionViewportPosition(last) + header->sectionSize(last) <= table->viewport()->width()
                 || table->horizontalScrollBar()->isVisible(),
             "AfterTime cut with no way to scroll to it");
}

void tst_YitKibMainWindow::channelWaveformReachesTheBoards()
{
    QVERIFY(reach(FsmState::Ready));
    QAction *expert = m_window->ui->actionShow_experts_settings;
    const bool wasExpert = expert->isChecked();
    expert->setChecked(true); // the settings column is editable
    QGroupBox *waveform = m_window->ui->groupBoxChWaveform;
    waveform->setChecked(true); // its controls are editable
    QTRY_VERIFY(committed().chWaveformEn);
    const PhysicalTriggerConfig before = committed();
    (before.oscDelayed ? m_window->ui->radioButtonOscRaw : m_window->ui->radioButtonOscDelayed)->click();
    QTRY_COMPARE(bool(committed().oscDelayed), !before.oscDelayed);
    // A box set to the value it already has emits nothing, so a second number stands by: a latency
    // of 40 becomes 41, any other becomes 40. The read points are chosen in the same way.
    const int latency = before.latency == 40 ? 41 : 40;
    const int points = before.readPoints == 60 ? 61 : 60;
    m_window->ui->spinBoxLatency->setValue(latency);
    m_window->ui->spinBoxReadPoints->setValue(points);
    QTRY_COMPARE(committed().latency, quint16(latency));
    QTRY_COMPARE(committed().readPoints, quint16(points));
    // Unchecking the group also shows that latency, read points and the raw or delayed choice are
    // kept in the configuration and still written to the boards when the waveform is off.
    waveform->setChecked(false);
    QTRY_VERIFY(!committed().chWaveformEn);
    for (const DeviceIndex &board : {board1, board2}) {
        QTRY_VERIFY(!sim(board)->writtenConfig().chWaveformEn);
        const PhysicalTriggerConfig written = sim(board)->writtenConfig();
        QCOMPARE(written.latency, quint16(latency));
        QCOMPARE(written.readPoints, quint16(points));
        QCOMPARE(bool(written.oscDelayed), !before.oscDelayed);
    }
    expert->setChecked(wasExpert);
}

void tst_YitKibMainWindow::channelTableEditsReachTheBoards()
{
    QVERIFY(reach(FsmState::Ready));
    YitKibDeviceChModel *model = m_window->chModel;
    using M = YitKibDeviceChModel;
    const int row = 3;
    const PhysicalTriggerChConfig before = committed().channels.at(row);
    // Chosen to differ from the present value, 22 if it is 21 already, so that finding the number
    // later proves the edit.
    const quint16 beforeTime = before.beforeTime == 21 ? 22 : 21;
    const quint16 afterTime = before.afterTime == 34 ? 35 : 34;
    QVERIFY(model->setData(model->index(row, M::ColName), QStringLiteral("east"), Qt::EditRole));
    QVERIFY(model->setData(model->index(row, M::ColBeforeTime), beforeTime, Qt::EditRole));
    QVERIFY(model->setData(model->index(row, M::ColAfterTime), afterTime, Qt::EditRole));
    // Check boxes are edited through the check state role, and the new state is the opposite of
    // the one committed before, for this column and the next.
    QVERIFY(model->setData(model->index(row, M::ColBeforeEn), int(before.beforeEn ? Qt::Unchecked : Qt::Checked),
                           Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(row, M::ColReduc), int(before.reducEn ? Qt::Unchecked : Qt::Checked),
                           Qt::CheckStateRole));
    // This flag was edited last and is certain to change, so once it has arrived the four edits
    // made before it can be compared without further waiting.
    QTRY_COMPARE(bool(committed().channels.at(row).reducEn), !before.reducEn);
    const PhysicalTriggerChConfig edited = committed().channels.at(row);
    QCOMPARE(edited.name, QStringLiteral("east"));
    QCOMPARE(edited.beforeTime, beforeTime);
    QCOMPARE(edited.afterTime, afterTime);
    QCOMPARE(bool(edited.beforeEn), !before.beforeEn);
    QCOMPARE(model->data(model->index(row, M::ColName)).toString(), QStringLiteral("east"));
    // The board gets all but the name, which only the configuration keeps.
    for (const DeviceIndex &board : {board1, board2}) {
        // The same last-edited flag serves as the sign that the board is up to date. One copy of
        // the written settings is then taken, so the fields compared belong to the same moment.
        QTRY_COMPARE(bool(sim(board)->writtenConfig().channels.value(row).reducEn), !before.reducEn);
        const PhysicalTriggerChConfig written = sim(board)->writtenConfig().channels.value(row);
        QCOMPARE(written.beforeTime, beforeTime);
        QCOMPARE(written.afterTime, afterTime);
        QCOMPARE(bool(written.beforeEn), !before.beforeEn);
    }
}

void tst_YitKibMainWindow::dumpResetRestartsEveryBoardsStream()
{
    QVERIFY(reach(FsmState::Ready));
    QVERIFY(m_window->ui->actionReset_DravnetDump->isEnabled());
    // A signal spy can store only argument types known to the meta-type system, so DevStat is
    // registered before the spies are made.
    qRegisterMetaType<DevStat>();
    std::vector<std::unique_ptr<QSignalSpy>> stats;
    for (const QSharedPointer<KibDeviceGlobal> &companion : m_core->devices)
        stats.push_back(std::make_unique<QSignalSpy>(companion.data(), &DravnetVuskDevGlobal::statsUpdated));
    QCOMPARE(stats.size(), size_t(2));
    m_window->ui->actionReset_DravnetDump->trigger();
    // Each board's stream statistics start again, under sequence number 1 (the action's "true").
    for (const auto &spy : stats) {
        // One signal per board is expected, with the statistics as its second argument. The boards
        // are idle in Ready, so blocks and bytes start at zero with no data mixed in.
        QTRY_COMPARE(spy->count(), 1);
        const DevStat reset = spy->first().at(1).value<DevStat>();
        QCOMPARE(reset.seqNum, 1);
        QCOMPARE(reset.blocks, quint64(0));
        QCOMPARE(reset.bytes, quint64(0));
    }
}

void tst_YitKibMainWindow::countersDialogResetClearsTheBoards()
{
    QVERIFY(reach(FsmState::Ready));
    m_window->ui->actionCounters_dialog->trigger();
    YitKibCountersDialog *dialog = m_window->countersDialog;
    QVERIFY(dialog->isVisible());
    // The boards' counters fill its tables as they are read.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->models.first()->rowCount(), 16, 10000);
    // The register may have been written before, for instance in the runs of earlier tests, so the
    // check looks for one write more than now on each board.
    const int clears1 = clearWrites(board1).size();
    const int clears2 = clearWrites(board2).size();
    dialog->buttonBox->button(QDialogButtonBox::Reset)->click();
    QTRY_COMPARE(clearWrites(board1).size(), clears1 + 1);
    QTRY_COMPARE(clearWrites(board2).size(), clears2 + 1);
    QCOMPARE(clearWrites(board1).last(), quint16(1));
    // Reset leaves the dialog open so that the cleared numbers can be watched, and Ok closes it.
    QVERIFY(dialog->isVisible());
    dialog->buttonBox->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
}

// The generated main() creates the QApplication that the widgets need, then runs the slots; the
// moc file below is included because the class is defined in this source file.
QTEST_MAIN(tst_YitKibMainWindow)
#include "tst_YitKibMainWindow.moc"
