// The program with its window in the test process, on one simulated unit of each kind, built as
// the entry function builds it: both trees fill from the units, the TTL editors take the units'
// start-up settings into the configuration once for all units of a kind, the TOF TTL logic
// selector makes one configuration change, the trees stop taking edits during a run, the two
// window settings survive a restart, and the window and the TTL dialog are saved as screenshots.

#include "CoreWaits.h"
#include "WoxGixCore.h"
#include "WoxGixSignalRouter.h"
#include "config/WoxGixConfigDispatcher.h"
#include "gui/Gix16Sfp/Gix16SfpModel.h"
#include "gui/Gix40Lvds/Gix40LvdsModel.h"
#include "gui/GixTtlIoDialog.h"
#include "gui/GixTtlIoWidget.h"
#include "gui/SingleTtlWidget.h"
#include "gui/WoxGixMainWindow.h"
#include "gui/Gix16Sfp/Gix16SfpWidget.h"
#include "gui/Gix40Lvds/Gix40LvdsWidget.h"

#include "Desktop.h"
#include "StatusBarFit.h"
#include "MessageCapture.h"
#include "WheelEvents.h"
#include "WindowShots.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/models/ConfigTreeWidget.h>
#include <qem-daq/gui/models/DeviceStatusTableView.h>
#include <qem-daq/gui/models/ReadOnlyValueDelegate.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedGixBoard.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

const DeviceIndex lvds(0xE4, 1);
const DeviceIndex sfp(0xE5, 2);

bool saveShot(QWidget *widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/wox-gix");
    QDir().mkpath(dir);
    widget->show();
    widget->raise();
    QCoreApplication::processEvents();
    return widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

template <class T>
T *child(QObject *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}

} // namespace

class tst_WoxGixWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void titleIsTheProgramName();
    void treesFollowTheUnits();
    void ttlEditorsHoldOneListPerKind();
    void tofTtlLogicIsOneChange();
    void runLocksTheTreesAndIsShown();
    void fitsAndGuardsItsEditors();
    void settingsAreKept();
    void startNeedsAnEnabledUnitAndNoPeer();
    // On a desktop with a window manager.
    void desktopWindowAndDialogs();

private:
    BaseDeviceAppConfig committed() const { return WoxGixConfigDispatcher::instance()->getAppConfigCache(); }
    bool waitState(FsmState state) { return waitForCoreState(*m_core, state, 20000); }

    QTemporaryDir m_dir;
    WoxGixMainWindow *m_window = nullptr;
    std::unique_ptr<WoxGixCore> m_core;
};

void tst_WoxGixWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("tst_WoxGixWindow"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
    Globals::instance().daqModule = DaqModule::WoxGixProgram;
    registerSimulatedGixBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath(QStringLiteral("config.sqlite"));
    options.rcPort = 0;
    options.simulate = QStringLiteral("2");

    // As the entry function: the window first, then the core and the wiring.
    m_window = new WoxGixMainWindow();
    WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
    router->setReadoutAppMainWindow(m_window);
    m_window->show();
    m_core = std::make_unique<WoxGixCore>();
    router->setReadoutAppCore(m_core.get());
    router->setDeviceMgrFsm(m_core->fsm);
    router->connectAll();
    QVERIFY(waitState(FsmState::Ready));
    QTRY_COMPARE_WITH_TIMEOUT(m_core->devices.size(), 2, 20000);
    QVERIFY(waitState(FsmState::Ready));
}

void tst_WoxGixWindow::cleanupTestCase()
{
    m_core.reset();
    delete m_window;
}

void tst_WoxGixWindow::titleIsTheProgramName()
{
    // Taskbars and window tools name the window by it (WM_NAME).
    QCOMPARE(m_window->windowTitle(), QStringLiteral("qem-wox-gix"));
}

void tst_WoxGixWindow::treesFollowTheUnits()
{
    Gix40LvdsModel *lvdsModel = m_window->gix40LvdsModel();
    Gix16SfpModel *sfpModel = m_window->gix16SfpModel();
    // The build parameters sized both units: 4 modules of 8 enables, 16 luminosity inputs, 16 links.
    QTRY_COMPARE_WITH_TIMEOUT(committed().deviceConfigs.value(lvds).gix40LvdsTofModules.size(), 4, 10000);
    QTRY_COMPARE(committed().deviceConfigs.value(sfp).gix16SfpTofEn.size(), 16);
    const QModelIndex lvdsUnit = lvdsModel->index(0, 0, lvdsModel->index(0, 0));
    QCOMPARE(lvdsUnit.data().toString(), QStringLiteral("1"));
    QCOMPARE(lvdsModel->rowCount(lvdsUnit), 5);
    QCOMPARE(lvdsModel->rowCount(lvdsModel->index(0, 0, lvdsUnit)), 16);
    QCOMPARE(lvdsModel->index(4, 0, lvdsUnit).data().toString(), QStringLiteral("Luminosity"));
    const QModelIndex sfpUnit = sfpModel->index(0, 0, sfpModel->index(0, 0));
    QCOMPARE(sfpModel->rowCount(sfpUnit), 16);
    // Status arrives: states, counters and the link that is not aligned.
    QTRY_VERIFY_WITH_TIMEOUT(!lvdsModel->index(0, Gix40LvdsModel::CounterColumn, lvdsModel->index(0, 0, lvdsUnit)).data().toString().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(sfpModel->index(13, LinkChannelTreeModel::StatusColumn, sfpUnit).data().toString(), QStringLiteral("001"), 10000);
    QCOMPARE(sfpModel->index(0, LinkChannelTreeModel::StatusColumn, sfpUnit).data().toString(), QStringLiteral("Ok"));
    // The shaper and sum-threshold editors are open.
    QVERIFY(child<Gix40LvdsWidget>(m_window, "widget40Lvds")->treeView()->isPersistentEditorOpen(lvdsModel->index(0, Gix40LvdsModel::ShaperColumn, lvdsUnit)));
    QVERIFY(child<Gix16SfpWidget>(m_window, "widget16Sfp")->treeView()->isPersistentEditorOpen(sfpUnit.sibling(0, LinkChannelTreeModel::ProgramColumn2)));
}

void tst_WoxGixWindow::ttlEditorsHoldOneListPerKind()
{
    GixTtlIoWidget *lvdsEditor = m_window->ttlIoDialog->widget40Lvds();
    GixTtlIoWidget *sfpEditor = m_window->ttlIoDialog->widget16Sfp();
    // The start-up settings became each unit's list.
    QTRY_COMPARE_WITH_TIMEOUT(committed().deviceConfigs.value(lvds).gixTtlIoConfig.size(), 6, 10000);
    QTRY_COMPARE(committed().deviceConfigs.value(sfp).gixTtlIoConfig.size(), 4);
    QCOMPARE(lvdsEditor->rowWidgets().size(), 6);
    QCOMPARE(sfpEditor->rowWidgets().size(), 4);
    QCOMPARE(lvdsEditor->rowWidgets().at(1)->selector()->currentText(), QStringLiteral("Out: TofTrig"));
    // Subscribed once each, however many units joined.
    WoxGixConfigDispatcher *dispatcher = WoxGixConfigDispatcher::instance();
    QCOMPARE(dispatcher->connectionCount(lvdsEditor, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(sfpEditor, QStringLiteral("AppConfig")), 1);

    // An edit reaches the units of its kind only, and the unit's connector.
    QComboBox *selector = sfpEditor->rowWidgets().at(2)->selector();
    const int pulser = selector->findText(QStringLiteral("Out: Pulser"));
    QVERIFY(pulser >= 0);
    selector->setCurrentIndex(pulser);
    QTRY_COMPARE(committed().deviceConfigs.value(sfp).gixTtlIoConfig.at(2).value, quint16(0x8007));
    QVERIFY(committed().deviceConfigs.value(lvds).gixTtlIoConfig.at(2).value != 0x8007);
    auto *sim = qobject_cast<SimulatedGixBoard *>(SimulatedBoardRegistry::instance().board(sfp));
    QVERIFY(sim);
    QTRY_COMPARE(sim->ttlWords().at(2), quint16(0x8007));
    QVERIFY(saveShot(m_window->ttlIoDialog, QStringLiteral("ttl-io-dialog")));
    m_window->ttlIoDialog->hide();
}

void tst_WoxGixWindow::tofTtlLogicIsOneChange()
{
    child<QAction>(m_window, "actionShow_TOF_TTL_logic")->setChecked(true);
    QVERIFY(child<QComboBox>(m_window, "comboBoxTofTtlLogic")->isVisible());
    QCOMPARE(child<QComboBox>(m_window, "comboBoxTofTtlLogic")->currentText(), QStringLiteral("AND"));
    QSignalSpy edits(m_window, &ReadoutAppMainWindow::configChanged);
    child<QComboBox>(m_window, "comboBoxTofTtlLogic")->setCurrentIndex(1);
    QCOMPARE(edits.count(), 1);
    QTRY_VERIFY(committed().commonConfig.gixTofTtlLogicOr);
    QCOMPARE(committed().deviceConfigs.size(), 2);
    for (const ModularDeviceConfig &board : committed().deviceConfigs)
        QVERIFY(board.gixTofTtlLogicOr);
    auto *sim = qobject_cast<SimulatedGixBoard *>(SimulatedBoardRegistry::instance().board(lvds));
    QTRY_VERIFY(sim->tofControl() & Gix40LvdsTofTriggerModule::CTRL_LOGIC_OR);
    QCOMPARE(edits.count(), 1); // the commit coming back selects "OR" without a second edit
    // The window holds the commit of its edit: the status bar names the key it was committed under.
    QCOMPARE(m_window->configKey, WoxGixConfigDispatcher::instance()->getConfigKey());
    QVERIFY(m_window->config.commonConfig.gixTofTtlLogicOr);
}

void tst_WoxGixWindow::runLocksTheTreesAndIsShown()
{
    child<QAction>(m_window, "actionShow_Start_Stop_button")->setChecked(true);
    QVERIFY(child<QPushButton>(m_window, "pushButtonStart")->isVisible());
    QTRY_VERIFY(child<QPushButton>(m_window, "pushButtonStart")->isEnabled());
    QVERIFY(m_window->gix40LvdsModel()->isEditable());
    QTest::mouseClick(child<QPushButton>(m_window, "pushButtonStart"), Qt::LeftButton);
    QVERIFY(waitState(FsmState::Running));
    QTRY_VERIFY(child<QPushButton>(m_window, "pushButtonStop")->isEnabled());
    QVERIFY(!child<QPushButton>(m_window, "pushButtonStart")->isEnabled());
    QVERIFY(!m_window->gix40LvdsModel()->isEditable());
    QVERIFY(!m_window->gix16SfpModel()->isEditable());
    Gix16SfpModel *sfpModel = m_window->gix16SfpModel();
    const QModelIndex cell = sfpModel->index(0, LinkChannelTreeModel::TofEnColumn, sfpModel->index(0, 0, sfpModel->index(0, 0)));
    QSignalSpy statusShown(m_window->gix40LvdsModel(), &QAbstractItemModel::dataChanged);
    QVERIFY(!sfpModel->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
    // A status read or two, for the picture.
    QTRY_VERIFY_WITH_TIMEOUT(statusShown.count() >= 2, 10000);
    // Locked, but the live cells are drawn in the normal colours.
    for (ConfigTreeWidget *tree : m_window->findChildren<ConfigTreeWidget *>())
        QVERIFY(qobject_cast<ReadOnlyValueDelegate *>(tree->treeView()->itemDelegate()));
    QVERIFY(saveShot(m_window, QStringLiteral("main-window-running")));
    QTest::mouseClick(child<QPushButton>(m_window, "pushButtonStop"), Qt::LeftButton);
    QVERIFY(waitState(FsmState::Ready));
    QTRY_VERIFY(m_window->gix40LvdsModel()->isEditable());
}

// The window opens inside its screen, its editors take the wheel only with focus, and the trees
// get the room the status table does not need.
void tst_WoxGixWindow::fitsAndGuardsItsEditors()
{
    QCOMPARE(screenFitProblem(m_window), QString());
    QCOMPARE(unguardedEditors(m_window), QStringList());
    const QList<ConfigTreeWidget *> trees = m_window->findChildren<ConfigTreeWidget *>();
    QVERIFY(!trees.isEmpty());
    m_window->resize(1366, 768);
    QTRY_VERIFY(trees.first()->height() > 2 * m_window->getDeviceStatusTableView()->height());
    QVERIFY(saveWindowShots(m_window, QStringLiteral("wox-gix"), QStringLiteral("main-window")));
}

void tst_WoxGixWindow::settingsAreKept()
{
    QSettings settings;
    child<QAction>(m_window, "actionShow_Start_Stop_button")->setChecked(true);
    child<QAction>(m_window, "actionShow_TOF_TTL_logic")->setChecked(true);
    m_window->saveAppGuiSettings(settings);
    QCOMPARE(settings.value(QStringLiteral("MW/showStartStop")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("MW/showTofTtlLogic")).toBool(), true);

    WoxGixMainWindow next;
    next.show();
    QVERIFY(!child<QPushButton>(&next, "pushButtonStart")->isVisible());
    next.loadAppGuiSettings(settings);
    QVERIFY(child<QPushButton>(&next, "pushButtonStart")->isVisible());
    QVERIFY(child<QPushButton>(&next, "pushButtonStop")->isVisible());
    QVERIFY(child<QComboBox>(&next, "comboBoxTofTtlLogic")->isVisible());
    QSettings empty(m_dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    WoxGixMainWindow fresh;
    fresh.loadAppGuiSettings(empty);
    QVERIFY(!child<QAction>(&fresh, "actionShow_Start_Stop_button")->isChecked());
}

void tst_WoxGixWindow::startNeedsAnEnabledUnitAndNoPeer()
{
    WoxGixMainWindow empty;
    QSignalSpy starts(&empty, &WoxGixMainWindow::performLocalStart);
    MessageCapture log;
    empty.on_pushButtonStart_clicked();
    QCOMPARE(starts.count(), 0);
    QVERIFY(log.contains(QStringLiteral("There is no enabled device")));
    BaseDeviceAppConfig config;
    config.findDevice(lvds).enabled = true;
    empty.setConfig(1, config);
    empty.setRemoteControlActive(true);
    empty.on_pushButtonStart_clicked();
    QCOMPARE(starts.count(), 0);
    empty.setRemoteControlActive(false);
    empty.on_pushButtonStart_clicked();
    QCOMPARE(starts.count(), 1);
}

void tst_WoxGixWindow::desktopWindowAndDialogs()
{
    QEM_DESKTOP_ONLY();
    QStringList problems = Desktop::windowAndDialogProblems(m_window, QStringLiteral("wox-gix"), QStringLiteral("window"));
    // The store's warning read whole in the status bar, at the window's smallest width too.
    problems << StatusBarFit::warningProblems(m_window, QStringLiteral("wox-gix"), QStringLiteral("window-store-warning"));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_WoxGixWindow)
#include "tst_WoxGixWindow.moc"
