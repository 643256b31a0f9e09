// The main window on its own (no core): its form, the refresh from a configuration that sends
// nothing back, the edits copied into every board, limits, warnings, the run-state rules, the
// boards' status, the debug actions, the help pages and the settings kept across a restart.

#include "OvikMainWindow.h"
#include "gui/CalibrationDialog.h"

#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/models/DeviceStatusTableModel.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace {

// Exercises OvikMainWindow by itself: configurations, board reports and run states go in through
// its slots, and the test reads its widgets and the signals it emits. Each test builds a window
// with makeWindow, which hands over a first configuration under key 1; cleanup destroys the window
// again. Two things outlive a window, the QSettings store and Globals::editAnyState, so init puts
// both back before each test. Most edits are checked in the last configChanged signal, for the
// template (commonConfig) and the boards alike.
const DeviceIndex boardA(0xD0, 0x101);
const DeviceIndex boardB(0xD3, 0x202);

// Looking up a board with findDevice in a fresh configuration adds it, so the result holds exactly
// boardA and boardB, each with the given enabled flag.
BaseDeviceAppConfig twoBoards(bool enabledA = true, bool enabledB = true)
{
    BaseDeviceAppConfig config;
    config.findDevice(boardA).enabled = enabledA;
    config.findDevice(boardB).enabled = enabledB;
    return config;
}

// With nothing sent it returns a default configuration, so that last() is not called on an empty
// list.
BaseDeviceAppConfig lastSent(const QSignalSpy &spy)
{
    return spy.isEmpty() ? BaseDeviceAppConfig() : spy.last().at(0).value<BaseDeviceAppConfig>();
}

// Runs `check` on the modal dialog the next call opens, then closes it.
void onNextModal(const std::function<void(QWidget *)> &check)
{
    // A modal dialog blocks its caller, so the check has to run from a timer inside the dialog's
    // own event loop. Call this before the action that opens the dialog.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The lambda holds copies of the timer and the check, because this function has long returned
    // when the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        QWidget *modal = QApplication::activeModalWidget();
        // No dialog yet: the timer goes on and looks again 10 ms later.
        if (!modal)
            return;
        // Stopped before the check runs, since a check that processes events could otherwise be
        // entered a second time. The timer is deleted later because its own signal is still being
        // handled here.
        timer->stop();
        timer->deleteLater();
        check(modal);
        // Closing the dialog ends its event loop and lets the blocked call in the test return.
        modal->close();
    });
    timer->start();
}

} // namespace

class TestOvikMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once; init and cleanup run around each test and, for tests with data,
    // around each of their rows.
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void menus();
    void refreshSendsNothing();
    void sameConfigurationIsIgnored();
    void nsLabels_data();
    void nsLabels();
    void editsReachTemplateAndEveryBoard_data();
    void editsReachTemplateAndEveryBoard();
    void gainOnTemplateAndBoards();
    void edgeComboFollowsTheConfiguration_data();
    void edgeComboFollowsTheConfiguration();
    void zsModeEnablesTheAdcWindow();
    void matchWinMaximum_data();
    void matchWinMaximum();
    void heldValuesBeyondTheRanges_data();
    void heldValuesBeyondTheRanges();
    void warnings();
    void warningColoursFollowEnabling();
    void buildParameters_data();
    void buildParameters();
    void buildParametersSetTheChannelCount();
    void boardsReportingTogetherAreOneEdit();
    void controlState_data();
    void controlState();
    void startAndStop();
    void statusOfEnabledBoardsOnly();
    void prepareForStop();
    void debugActions();
    void separateChannelEnable();
    void settingsSurviveARestart();
    void treeSettingsGoThroughTheWindow();
    void helpPages();

private:
    void makeWindow(const BaseDeviceAppConfig &config = twoBoards());
    // Looks up a form widget or action by type and object name. A missing one ends the whole run
    // with its name, so callers can use the pointer without testing it.
    template <class T>
    T *child(const char *name) const
    {
        T *widget = m_window->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    QAction *action(const char *name) const { return child<QAction>(name); }

    // Declared before the window and therefore destroyed after it, so the directory still exists
    // should a window write settings while going away.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<OvikMainWindow> m_window;
};

void TestOvikMainWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // A QSettings object created without arguments takes its place from these two names, in the
    // window as well as in the tests.
    QCoreApplication::setOrganizationName(QStringLiteral("qem-test"));
    QCoreApplication::setApplicationName(QStringLiteral("ovik2-window"));
    // The ini format has to be the default for the path below to matter; with a native format the
    // settings could go to the user's real store.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // User settings now go into the temporary directory. setPath affects only QSettings objects
    // created afterwards, so this must come before the first window.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestOvikMainWindow::init()
{
    // Options saved by the preceding test would change how the next window starts, such as its
    // match window limit.
    QSettings().clear();
    // This flag belongs to the process, not to a window, and widens the states in which the
    // controls can be edited.
    Globals::instance().editAnyState = false;
}

void TestOvikMainWindow::cleanup()
{
    m_window.reset();
    // Repeated here because a failing check leaves its test at once, before the test could put the
    // flag back itself.
    Globals::instance().editAnyState = false;
}

void TestOvikMainWindow::makeWindow(const BaseDeviceAppConfig &config)
{
    // The new window is built before the assignment deletes the one held so far, so for a moment
    // both exist when a test calls this twice.
    m_window = std::make_unique<OvikMainWindow>();
    // The window starts with key 1. Later configurations in the tests come with a higher key, as
    // they would from a sender that counts up.
    m_window->setConfig(1, config);
}

void TestOvikMainWindow::form()
{
    makeWindow();
    QCOMPARE(m_window->objectName(), QStringLiteral("OvikMainWindow"));
    // The form's 964 x 684, grown to what the layout asks for, within the screen's free area.
    const QSize available = m_window->screen()->availableGeometry().size();
    // Works per dimension. With a size hint of 1000 x 600 the wish would be 1000 x 684, which the
    // screen's free area may then cut down.
    QCOMPARE(m_window->size(), QSize(964, 684).expandedTo(m_window->sizeHint()).boundedTo(available));
    QVERIFY(!m_window->windowIcon().isNull());
    // Loads the picture through the resource system, so this fails if the image was not built into
    // the program.
    QCOMPARE(QImage(QStringLiteral(":/icons/OVIK16VS-V2.0-model-256px.png")).size(), QSize(256, 256));
    QVERIFY(!QPixmap(QStringLiteral(":/icons/ovik2-splash.png")).isNull());
    QCOMPARE(child<QPushButton>("pushButtonStart")->text(), QStringLiteral("Start"));
    QCOMPARE(child<QPushButton>("pushButtonStop")->text(), QStringLiteral("Stop"));
    QCOMPARE(child<QGroupBox>("groupBoxAdc")->title(), QStringLiteral("Readout Setup"));
    QCOMPARE(child<QGroupBox>("groupBoxTtl")->title(), QStringLiteral("TTL Setup"));
    QVERIFY(child<QRadioButton>("radioButtonGain1")->isChecked());
    QCOMPARE(m_window->getDeviceStatusTableView(), child<DeviceStatusTableViewFancy>("deviceStatusTableView"));
    QCOMPARE(m_window->deviceTreeView()->treeModel(), m_window->deviceChModel);
    QVERIFY(m_window->runLogicWidget() && m_window->widgetTtl() && m_window->trigCtrlStatWidget()
            && m_window->firFilterWidget() && m_window->waveBlcWidget());
    // As a child of the window the dialog is destroyed with it, so a test need not delete it.
    QCOMPARE(m_window->calibrationDialog->parent(), m_window.get());

    // The pre-window is not offered.
    QVERIFY(child<QSpinBox>("spinBoxAdcPreWin")->isHidden());
    QVERIFY(child<QLabel>("labelAdcPreWin")->isHidden());
    QVERIFY(child<QLabel>("labelAdcPreWinNs")->isHidden());
    QVERIFY(child<QLabel>("labelLatencyNs")->alignment() & Qt::AlignRight);
    QCOMPARE(child<QSpinBox>("spinBoxLatency")->minimum(), 1);
    QCOMPARE(child<QSpinBox>("spinBoxAdcWin")->minimum(), 1);

    // Pairs each entry's text with its stored number, because the numbers are what an entry means,
    // whatever its position in the list.
    const auto items = [](QComboBox *combo) {
        QList<QPair<QString, int>> list;
        for (int i = 0; i < combo->count(); ++i)
            list.append({combo->itemText(i), combo->itemData(i).toInt()});
        return list;
    };
    // The numbers combine like flags, 1 for leading and 2 for trailing, so both edges give 3. The
    // position in the list is one less than the number.
    const QList<QPair<QString, int>> edges{{"Leading", 1}, {"Trailing", 2}, {"Lead+Trail", 3}};
    const QList<QPair<QString, int>> zs{{"Disabled", 0}, {"Analog", 1}, {"Digital", 2}};
    QCOMPARE(items(child<QComboBox>("comboBoxEdges")), edges);
    QCOMPARE(items(child<QComboBox>("comboBoxZsMode")), zs);
}

void TestOvikMainWindow::menus()
{
    makeWindow();
    QStringList titles;
    for (QAction *a : m_window->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, QStringList({"File", "Options", "Tools", "Debug", "Help"}));

    // Lists a menu's texts with "-" for a separator, so the grouping is compared along with the
    // entries.
    const auto texts = [this](const char *menu) {
        QStringList list;
        for (QAction *a : child<QMenu>(menu)->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return list;
    };
    // Just the first three entries are compared; others may follow them in the menu.
    QCOMPARE(texts("menuOptions").mid(0, 3),
             QStringList({"Separate channel enable", "Disable match win. limitations", "HPTDC Event hdr/trl"}));
    QCOMPARE(texts("menuHPTDC_Event_hdr_trl"), QStringList({"Add HPTDC event header", "Add HPTDC event tralier"}));
    QCOMPARE(texts("menuDebug"), QStringList({"Print FSM inputs", "-", "Send soft reset", "Reset Dravnet"}));
    QCOMPARE(texts("menuHelp").mid(0, 3), QStringList({"Txt data format", "Raw data format", "-"}));
    QCOMPARE(texts("menuTools").first(), QStringLiteral("Calibration data..."));
    QCOMPARE(action("actionCalibrationData")->shortcut(), QKeySequence(QStringLiteral("Alt+C")));
    for (const char *name : {"actionSeparate_channel_enable", "actionDisable_match_win_limitations",
                             "actionAdd_HPTDC_event_header", "actionAdd_HPTDC_event_tralier"})
        QVERIFY2(action(name)->isCheckable(), name);
    // The framework's entries joined the form's menus; "Print FSM inputs" is offered once.
    QVERIFY(texts("menuFile").contains(QStringLiteral("&Quit")));
    int printActions = 0;
    // Searches the window's whole object tree, not one menu, and adds 1 for each match, so a
    // second action with the same text anywhere would show up.
    for (QAction *a : m_window->findChildren<QAction *>())
        printActions += a->text() == QStringLiteral("Print FSM inputs");
    QCOMPARE(printActions, 1);
}

void TestOvikMainWindow::refreshSendsNothing()
{
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    // Sets the fields behind the controls checked below, so that the refresh has many widgets to
    // write into.
    BaseDeviceAppConfig config = twoBoards();
    OvikCoreConfig &core = config.commonConfig.ovikCoreConfig;
    core.latency = 100;
    core.matchWin = 50;
    core.setGain(OvikCoreConfig::Gain4);
    core.hptdcHeaderEn = 1;
    core.hptdcTrailerEn = 1;
    core.leadingEdgeEn = 1;
    core.trailingEdgeEn = 1;
    config.commonConfig.waveRecConfig.zsMode = 2;
    config.commonConfig.waveRecConfig.win = 30;
    config.commonConfig.waveRecConfig.preWin = 5;
    // Brings the boards in line with the template. The comparison of the whole configuration
    // further down would not hold if the window had differences to settle.
    config.unify_config();
    // The gain is a board's own setting; the refresh gives every board the template's.
    for (ModularDeviceConfig &board : config.deviceConfigs)
        board.ovikCoreConfig.setGain(OvikCoreConfig::Gain4);

    m_window->setConfig(2, config);
    // Writing into the controls makes them signal changes like an operator's edit does. None of
    // those may come back as a new configuration, or sender and window could keep answering each
    // other.
    QCOMPARE(sent.count(), 0);
    // The depth counter has to return to 0 after the refresh; while it is above that, the window
    // ignores its buttons, as startAndStop shows.
    QCOMPARE(m_window->guiUpdateDepth, 0);
    QCOMPARE(m_window->config, config);
    QCOMPARE(child<QSpinBox>("spinBoxLatency")->value(), 100);
    QCOMPARE(child<QSpinBox>("spinBoxMatchWin")->value(), 50);
    QCOMPARE(child<QSpinBox>("spinBoxAdcWin")->value(), 30);
    QCOMPARE(child<QSpinBox>("spinBoxAdcPreWin")->value(), 5);
    // One latency count is 24 ns, so 100 counts read 2400 ns.
    QCOMPARE(child<QLabel>("labelLatencyNs")->text(), QStringLiteral("2400 ns"));
    QCOMPARE(child<QComboBox>("comboBoxZsMode")->currentText(), QStringLiteral("Digital"));
    QVERIFY(child<QRadioButton>("radioButtonGain4")->isChecked());
    QVERIFY(!child<QRadioButton>("radioButtonGain1")->isChecked());
    QVERIFY(action("actionAdd_HPTDC_event_header")->isChecked());
    QVERIFY(action("actionAdd_HPTDC_event_tralier")->isChecked());
    QCOMPARE(child<QComboBox>("comboBoxEdges")->currentText(), QStringLiteral("Lead+Trail"));
    // These two options come from the settings, not the configuration. With the settings cleared,
    // separate enabling is off and the match window limit is disabled.
    QVERIFY(!action("actionSeparate_channel_enable")->isChecked());
    QVERIFY(action("actionDisable_match_win_limitations")->isChecked());
}

void TestOvikMainWindow::sameConfigurationIsIgnored()
{
    makeWindow();
    auto *latency = child<QSpinBox>("spinBoxLatency");
    {
        // Blocking the signals puts 77 on display without the window taking it for an edit, so
        // display and configuration now differ and a refresh would be noticed.
        const QSignalBlocker block(latency);
        latency->setValue(77);
    }
    // twoBoards() builds the same content again, this time under key 5.
    m_window->setConfig(5, twoBoards());
    // No refresh happened: the control keeps what it shows.
    QCOMPARE(latency->value(), 77);
    // The key stays at 1 too: an equal configuration is dropped whole, number included.
    QCOMPARE(m_window->configKey, 1);
}

void TestOvikMainWindow::nsLabels_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // Latency and match window count in steps of 24 ns, the two ADC windows in steps of 8 ns: 8 x
    // 24 = 192 here, 8 x 8 = 64 for the ADC window.
    QTest::newRow("latency 8") << "spinBoxLatency" << "labelLatencyNs" << 8 << "192 ns";
    QTest::newRow("latency 1") << "spinBoxLatency" << "labelLatencyNs" << 1 << "24 ns";
    QTest::newRow("match window 10") << "spinBoxMatchWin" << "labelMatchWinNs" << 10 << "240 ns";
    QTest::newRow("ADC window 8") << "spinBoxAdcWin" << "labelAdcWinNs" << 8 << "64 ns";
    QTest::newRow("ADC pre-window 3") << "spinBoxAdcPreWin" << "labelAdcPreWinNs" << 3 << "24 ns";
}

void TestOvikMainWindow::nsLabels()
{
    QFETCH(QString, spin);
    QFETCH(QString, label);
    QFETCH(int, value);
    QFETCH(QString, text);
    makeWindow();
    auto *box = m_window->findChild<QSpinBox *>(spin);
    // A spin box signals only when its value changes. If it already shows the wanted value, it is
    // moved one up first, so that the next line is a real change and the label is written.
    box->setValue(value == box->value() ? value + 1 : value);
    box->setValue(value);
    QCOMPARE(m_window->findChild<QLabel *>(label)->text(), text);
}

enum class Edit { Latency, MatchWin, AdcWin, AdcPreWin, ZsMode, Edges, Header, Trailer };
// Lets the enum travel through the test table's QVariant cells. It has to stand outside any
// function and before the first use of the type as a column.
Q_DECLARE_METATYPE(Edit)

void TestOvikMainWindow::editsReachTemplateAndEveryBoard_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("sends");
    // One edit makes one send, although it is written into the template and two boards.
    QTest::newRow("latency") << Edit::Latency << 1;
    QTest::newRow("match window") << Edit::MatchWin << 1;
    QTest::newRow("ADC window") << Edit::AdcWin << 1;
    QTest::newRow("ADC pre-window") << Edit::AdcPreWin << 1;
    QTest::newRow("zero suppression") << Edit::ZsMode << 1;
    QTest::newRow("edges") << Edit::Edges << 1;
    QTest::newRow("HPTDC header") << Edit::Header << 1;
    QTest::newRow("HPTDC trailer") << Edit::Trailer << 1;
}

void TestOvikMainWindow::editsReachTemplateAndEveryBoard()
{
    QFETCH(Edit, edit);
    QFETCH(int, sends);
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    // A single predicate serves the template and the boards, since both have the same
    // configuration type. It is filled in the switch, next to the edit it belongs to.
    std::function<bool(const ModularDeviceConfig &)> holds;
    switch (edit) {
    case Edit::Latency:
        child<QSpinBox>("spinBoxLatency")->setValue(123);
        holds = [](const ModularDeviceConfig &c) { return c.ovikCoreConfig.latency == 123; };
        break;
    case Edit::MatchWin:
        // With the settings cleared the match window is not limited by the latency, so 45 is
        // accepted without setting a latency first.
        child<QSpinBox>("spinBoxMatchWin")->setValue(45);
        holds = [](const ModularDeviceConfig &c) { return c.ovikCoreConfig.matchWin == 45; };
        break;
    case Edit::AdcWin:
        child<QSpinBox>("spinBoxAdcWin")->setValue(300);
        holds = [](const ModularDeviceConfig &c) { return c.waveRecConfig.win == 300; };
        break;
    case Edit::AdcPreWin:
        child<QSpinBox>("spinBoxAdcPreWin")->setValue(17);
        holds = [](const ModularDeviceConfig &c) { return c.waveRecConfig.preWin == 17; };
        break;
    case Edit::ZsMode:
        // Position 1 is "Analog", whose stored number is also 1.
        child<QComboBox>("comboBoxZsMode")->setCurrentIndex(1);
        holds = [](const ModularDeviceConfig &c) { return c.waveRecConfig.zsMode == 1; };
        break;
    case Edit::Edges:
        // Position 1 is "Trailing", so the leading edge must be switched off as well as the
        // trailing edge on.
        child<QComboBox>("comboBoxEdges")->setCurrentIndex(1);
        holds = [](const ModularDeviceConfig &c) {
            return c.ovikCoreConfig.leadingEdgeEn == 0 && c.ovikCoreConfig.trailingEdgeEn == 1;
        };
        break;
    case Edit::Header:
        // Changing the checked state emits the action's signal just as a click in the menu would,
        // so no menu has to be opened.
        action("actionAdd_HPTDC_event_header")->setChecked(true);
        holds = [](const ModularDeviceConfig &c) { return c.ovikCoreConfig.hptdcHeaderEn == 1; };
        break;
    case Edit::Trailer:
        action("actionAdd_HPTDC_event_tralier")->setChecked(true);
        holds = [](const ModularDeviceConfig &c) { return c.ovikCoreConfig.hptdcTrailerEn == 1; };
        break;
    }
    QCOMPARE(sent.count(), sends);
    const BaseDeviceAppConfig out = lastSent(sent);
    QVERIFY(holds(out.commonConfig));
    // Without this check an empty board list would let the loop below pass untested.
    QCOMPARE(out.deviceConfigs.size(), 2);
    for (const ModularDeviceConfig &board : out.deviceConfigs)
        QVERIFY(holds(board));
    // The window holds what it sent: the dispatcher's echo is then ignored.
    QCOMPARE(m_window->config, out);
}

void TestOvikMainWindow::gainOnTemplateAndBoards()
{
    BaseDeviceAppConfig config = twoBoards();
    config.deviceConfigs[boardB].ovikCoreConfig.setGain(OvikCoreConfig::Gain4); // a board of its own mind
    makeWindow(config);
    // click() does nothing on a disabled button, so the window first needs a state in which the
    // readout setup can be edited.
    m_window->onFsmStateChange(FsmState::Ready);
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    // boardB already has gain 4 while the template and boardA do not; afterwards the three must
    // agree.
    child<QRadioButton>("radioButtonGain4")->click();
    // The number of sends is left open for the radio buttons; what counts is the last
    // configuration sent.
    QVERIFY(sent.count() >= 1);
    BaseDeviceAppConfig out = lastSent(sent);
    QVERIFY(out.commonConfig.ovikCoreConfig.isGain4());
    for (const ModularDeviceConfig &board : out.deviceConfigs)
        QVERIFY(board.ovikCoreConfig.isGain4());

    // The way back is checked too, as it is a different button and must lower the gain of both
    // boards.
    child<QRadioButton>("radioButtonGain1")->click();
    out = lastSent(sent);
    QVERIFY(!out.commonConfig.ovikCoreConfig.isGain4());
    for (const ModularDeviceConfig &board : out.deviceConfigs)
        QVERIFY(!board.ovikCoreConfig.isGain4());
}

void TestOvikMainWindow::edgeComboFollowsTheConfiguration_data()
{
    QTest::addColumn<int>("leading");
    QTest::addColumn<int>("trailing");
    QTest::addColumn<int>("current");
    // The expected position is leading + 2 x trailing - 1: leading alone gives 0, trailing alone
    // 1, both 2.
    QTest::newRow("leading") << 1 << 0 << 0;
    QTest::newRow("trailing") << 0 << 1 << 1;
    QTest::newRow("both") << 1 << 1 << 2;
    // Neither edge gives -1, which QComboBox takes as no current entry. The window must show that
    // instead of falling back to a valid choice.
    QTest::newRow("none: no item") << 0 << 0 << -1;
}

void TestOvikMainWindow::edgeComboFollowsTheConfiguration()
{
    QFETCH(int, leading);
    QFETCH(int, trailing);
    QFETCH(int, current);
    BaseDeviceAppConfig config = twoBoards();
    config.commonConfig.ovikCoreConfig.leadingEdgeEn = quint8(leading);
    config.commonConfig.ovikCoreConfig.trailingEdgeEn = quint8(trailing);
    config.unify_config();
    // The window starts from the plain configuration, so the edges arrive as a refresh with the
    // spy already listening.
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    m_window->setConfig(2, config);
    QCOMPARE(child<QComboBox>("comboBoxEdges")->currentIndex(), current);
    QCOMPARE(sent.count(), 0);
    // The comparison matters most for the row without edges: an empty combo box must not write a
    // choice into the configuration.
    QCOMPARE(m_window->config, config);
}

void TestOvikMainWindow::zsModeEnablesTheAdcWindow()
{
    makeWindow();
    // The run state is made an editable one first, so that the zero suppression mode alone decides
    // whether the window boxes are enabled.
    m_window->onFsmStateChange(FsmState::Ready);
    auto *win = child<QSpinBox>("spinBoxAdcWin");
    // A fresh configuration has zero suppression disabled, and the ADC window has no use then.
    QVERIFY(!win->isEnabled());
    child<QComboBox>("comboBoxZsMode")->setCurrentIndex(2);
    QVERIFY(win->isEnabled());
    // The pre-window is hidden in the form, yet its enabled state still follows the mode; Qt keeps
    // the two properties apart.
    QVERIFY(child<QSpinBox>("spinBoxAdcPreWin")->isEnabled());
    child<QComboBox>("comboBoxZsMode")->setCurrentIndex(0);
    QVERIFY(!win->isEnabled());
}

void TestOvikMainWindow::matchWinMaximum_data()
{
    QTest::addColumn<bool>("limit");
    QTest::addColumn<int>("latency");
    QTest::addColumn<int>("maximum");
    // With the limit on, the maximum is the smaller of the latency and 670: 100 for latency 100,
    // and 670 for latency 800. With the limit off it is 670 in either case.
    QTest::newRow("limited, latency 100") << true << 100 << 100;
    QTest::newRow("limited, latency 800") << true << 800 << 670;
    QTest::newRow("unlimited, latency 100") << false << 100 << 670;
    QTest::newRow("unlimited, latency 800") << false << 800 << 670;
}

void TestOvikMainWindow::matchWinMaximum()
{
    QFETCH(bool, limit);
    QFETCH(int, latency);
    QFETCH(int, maximum);
    makeWindow();
    // A latency of 800 has to fit the box for this test; after a report of 2001 samples it would
    // be cut to 667.
    m_window->deviceInfoUpdated(boardA, 0); // latency maximum 2048
    // The action's meaning is the opposite of the setting's.
    action("actionDisable_match_win_limitations")->setChecked(!limit);
    // The option is stored as soon as the action is toggled, not when the window closes. A value
    // that was never written reads as false, which matches the limit being off.
    QCOMPARE(QSettings().value(QStringLiteral("matchWinLimitEn")).toBool(), limit);
    child<QSpinBox>("spinBoxLatency")->setValue(latency);
    QCOMPARE(child<QSpinBox>("spinBoxMatchWin")->maximum(), maximum);
    // And from a new configuration.
    BaseDeviceAppConfig config = twoBoards();
    config.commonConfig.ovikCoreConfig.latency = quint32(latency);
    // A match window of 2 lies below every maximum in the table, so the held value itself does not
    // come into play.
    config.commonConfig.ovikCoreConfig.matchWin = 2;
    config.unify_config();
    m_window->setConfig(3, config);
    QCOMPARE(child<QSpinBox>("spinBoxMatchWin")->maximum(), maximum);
}

void TestOvikMainWindow::heldValuesBeyondTheRanges_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<quint32>("held");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ns");
    // The label is worked out from the held number, not from the range: 5000 x 24 = 120000 ns for
    // the latency, and 5000 x 8 = 40000 ns for the ADC window.
    QTest::newRow("latency above") << "spinBoxLatency" << 5000u << "labelLatencyNs" << "120000 ns";
    QTest::newRow("latency below") << "spinBoxLatency" << 0u << "labelLatencyNs" << "0 ns";
    QTest::newRow("match window above") << "spinBoxMatchWin" << 3000u << "labelMatchWinNs" << "72000 ns";
    QTest::newRow("match window below") << "spinBoxMatchWin" << 0u << "labelMatchWinNs" << "0 ns";
    QTest::newRow("ADC window above") << "spinBoxAdcWin" << 5000u << "labelAdcWinNs" << "40000 ns";
    QTest::newRow("ADC window below") << "spinBoxAdcWin" << 0u << "labelAdcWinNs" << "0 ns";
    QTest::newRow("ADC pre-window above") << "spinBoxAdcPreWin" << 500u << "labelAdcPreWinNs" << "4000 ns";
}

// A stored value the box cannot offer (the text port takes any): shown as held, marked, the range
// in the tool tip; the refresh sends nothing, and a later edit elsewhere sends it unclamped.
void TestOvikMainWindow::heldValuesBeyondTheRanges()
{
    QFETCH(QString, box);
    QFETCH(quint32, held);
    QFETCH(QString, label);
    QFETCH(QString, ns);
    makeWindow();
    m_window->deviceInfoUpdated(boardA, 2001); // latency up to 667, the ADC window up to 1000
    BaseDeviceAppConfig config = twoBoards();
    // The other fields get values inside their ranges, so that the field under test is the one out
    // of bounds.
    config.commonConfig.ovikCoreConfig.latency = 100;
    config.commonConfig.ovikCoreConfig.matchWin = 50;
    config.commonConfig.waveRecConfig.win = 100;
    config.commonConfig.waveRecConfig.zsMode = 1;
    // Maps a box name to the address of its field in `config`, so one test body can write
    // whichever field the row names. The pointers hold as long as `config` lives.
    const std::map<QString, quint32 *> fields{{"spinBoxLatency", &config.commonConfig.ovikCoreConfig.latency},
                                              {"spinBoxMatchWin", &config.commonConfig.ovikCoreConfig.matchWin},
                                              {"spinBoxAdcWin", &config.commonConfig.waveRecConfig.win},
                                              {"spinBoxAdcPreWin", &config.commonConfig.waveRecConfig.preWin}};
    *fields.at(box) = held;
    // Has to follow the write through the pointer, so that the boards carry the held value as
    // well.
    config.unify_config();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    m_window->setConfig(2, config);
    // Boards reporting again re-apply the maxima: still no clamp, nothing sent.
    m_window->deviceInfoUpdated(boardA, 2001);
    QCOMPARE(sent.count(), 0);
    // The temporary from toLatin1() lives until the end of the statement, long enough for the
    // lookup to use its characters.
    auto *spin = child<HeldValueSpinBox>(box.toLatin1().constData());
    // The box shows the held number, although an ordinary spin box would have cut it to its
    // minimum or maximum.
    QCOMPARE(spin->text(), QString::number(held));
    QVERIFY(spin->isHeldOutsideRange());
    // The colour group is named because the palette keeps separate colours for active, inactive
    // and disabled widgets.
    QCOMPARE(spin->palette().color(QPalette::Active, QPalette::Text), QColor(0xFF8800));
    // The limits are taken from the box, since the maximum depends on the samples the board
    // reported.
    QCOMPARE(spin->toolTip(), QStringLiteral("Held value %1 lies outside the range %2 to %3; an edit is limited to the range")
                                  .arg(held)
                                  .arg(spin->minimum())
                                  .arg(spin->maximum()));
    QCOMPARE(child<QLabel>(label.toLatin1().constData())->text(), ns);
    QCOMPARE(*fields.at(box), held);
    QCOMPARE(m_window->config, config);

    // setChecked works whether or not the button is enabled. click() would need an enabled one,
    // and this test never sends a run state.
    child<QRadioButton>("radioButtonGain4")->setChecked(true);
    QVERIFY(!sent.isEmpty());
    BaseDeviceAppConfig edited = lastSent(sent);
    QVERIFY(edited.commonConfig.ovikCoreConfig.isGain4());
    // Plain copies this time, taken from the configuration that went out, to show that editing the
    // gain did not bring the held value into range on the way.
    const std::map<QString, quint32> sentFields{{"spinBoxLatency", edited.commonConfig.ovikCoreConfig.latency},
                                                {"spinBoxMatchWin", edited.commonConfig.ovikCoreConfig.matchWin},
                                                {"spinBoxAdcWin", edited.commonConfig.waveRecConfig.win},
                                                {"spinBoxAdcPreWin", edited.commonConfig.waveRecConfig.preWin}};
    QCOMPARE(sentFields.at(box), held);
    for (auto it = edited.deviceConfigs.cbegin(); it != edited.deviceConfigs.cend(); ++it)
        QCOMPARE(it->ovikCoreConfig.latency, edited.commonConfig.ovikCoreConfig.latency);

    // The operator's edit is limited to the range.
    spin->setValue(int(held) + 100000);
    // The value asked for lies far above the maximum, so the box stops there. For a held 500, the
    // request is 100500.
    QCOMPARE(quint32(spin->value()), quint32(spin->maximum()));
    // Once edited, the value is an ordinary one inside the range and the mark goes away.
    QVERIFY(!spin->isHeldOutsideRange());
}

void TestOvikMainWindow::warnings()
{
    makeWindow();
    m_window->onFsmStateChange(FsmState::Ready);
    auto *zs = child<QComboBox>("comboBoxZsMode");
    auto *adcWinNs = child<QLabel>("labelAdcWinNs");
    auto *matchWinNs = child<QLabel>("labelMatchWinNs");
    // Shows a complete configuration with the four values that matter. The key rises with each
    // call, and the arguments are zero suppression mode, match window, ADC window and latency.
    const auto show = [this](quint32 zsMode, quint32 matchWin, quint32 win, quint32 latency) {
        BaseDeviceAppConfig config = twoBoards();
        config.commonConfig.waveRecConfig.zsMode = zsMode;
        config.commonConfig.waveRecConfig.win = win;
        config.commonConfig.ovikCoreConfig.matchWin = matchWin;
        config.commonConfig.ovikCoreConfig.latency = latency;
        config.unify_config();
        m_window->setConfig(m_window->configKey + 1, config);
    };
    const QString zsText = QStringLiteral("MatchWin+AdcWin > 16us");
    const QString lateText = QStringLiteral("MatchWin > Latency");

    show(0, 600, 210, 400); // zero suppression off: no window warning
    QCOMPARE(zs->toolTip(), QString());
    // The latency warning does not depend on zero suppression: 600 against a latency of 400 is
    // reported with it off.
    QCOMPARE(matchWinNs->toolTip(), lateText);

    show(1, 600, 210, 400);
    QCOMPARE(zs->toolTip(), zsText);
    QCOMPARE(adcWinNs->toolTip(), zsText);
    // When both warnings apply to the match window, they stand on separate lines, the window sum
    // first.
    QCOMPARE(matchWinNs->toolTip(), zsText + QLatin1Char('\n') + lateText);
    QCOMPARE(adcWinNs->palette().color(adcWinNs->foregroundRole()), QColor(0xFF8800));

    // One count less in the ADC window, 209 instead of 210, ends the window warning. The two calls
    // fix the limit to a single count.
    show(1, 600, 209, 400);
    QCOMPARE(zs->toolTip(), QString());
    QCOMPARE(adcWinNs->toolTip(), QString());
    QCOMPARE(matchWinNs->toolTip(), lateText);
    QCOMPARE(matchWinNs->palette().color(matchWinNs->foregroundRole()), QColor(0xFF8800));
    // An invalid colour means the label has no warning colour of its own any more, so the mark is
    // really taken away and not just painted over.
    QVERIFY(!adcWinNs->palette().brush(adcWinNs->foregroundRole()).color().isValid());

    // A match window of 9 against a latency of 8 is the smallest excess that must be reported.
    show(1, 9, 8, 8);
    QCOMPARE(matchWinNs->toolTip(), lateText);
    QCOMPARE(zs->toolTip(), QString());

    // An operator's edit marks at once.
    child<QSpinBox>("spinBoxLatency")->setValue(9);
    // The latency now equals the match window at 9, and equal is allowed, so the warning goes
    // without a new configuration arriving.
    QCOMPARE(matchWinNs->toolTip(), QString());
}

void TestOvikMainWindow::warningColoursFollowEnabling()
{
    BaseDeviceAppConfig config = twoBoards();
    // One count above the latency, so the match window label carries a warning from the start
    // while the ADC window label has none.
    config.commonConfig.ovikCoreConfig.matchWin = 9;
    config.commonConfig.ovikCoreConfig.latency = 8;
    config.unify_config();
    makeWindow(config);
    auto *matchWinNs = child<QLabel>("labelMatchWinNs");
    auto *adcWinNs = child<QLabel>("labelAdcWinNs");
    // NotReady: the readout setup is not editable, so the disabled colours.
    QVERIFY(!matchWinNs->isEnabled());
    // A disabled label with a warning gets a paler orange, and one without gets grey, so a warning
    // can still be seen while the setup is locked.
    QCOMPARE(matchWinNs->palette().color(matchWinNs->foregroundRole()), QColor(0xFFCC44));
    QCOMPARE(adcWinNs->palette().color(adcWinNs->foregroundRole()), QColor(0xBFBFBF));
    // From here on just the run state changes. The colours must be set again although no
    // configuration came.
    m_window->onFsmStateChange(FsmState::Ready);
    QCOMPARE(matchWinNs->palette().color(matchWinNs->foregroundRole()), QColor(0xFF8800));
    QVERIFY(!adcWinNs->palette().brush(adcWinNs->foregroundRole()).color().isValid());
    m_window->onFsmStateChange(FsmState::Running);
    QCOMPARE(matchWinNs->palette().color(matchWinNs->foregroundRole()), QColor(0xFFCC44));
}

void TestOvikMainWindow::buildParameters_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("latencyMax");
    QTest::addColumn<int>("adcWinMax");
    // 667 is a third of 2001, and 1000 is half of it with the fraction dropped.
    QTest::newRow("2001 samples") << 2001 << 667 << 1000;
    // A board that reports no samples does not bring the maxima down to 0; they become 2048 and
    // 625.
    QTest::newRow("none reported: defaults") << 0 << 2048 << 625;
}

void TestOvikMainWindow::buildParameters()
{
    QFETCH(int, samples);
    QFETCH(int, latencyMax);
    QFETCH(int, adcWinMax);
    makeWindow();
    m_window->deviceInfoUpdated(boardA, samples);
    QCOMPARE(child<QSpinBox>("spinBoxLatency")->maximum(), latencyMax);
    QCOMPARE(child<QSpinBox>("spinBoxAdcWin")->maximum(), adcWinMax);
    // A board the configuration does not hold changes nothing.
    m_window->deviceInfoUpdated(DeviceIndex(0xD6, 9), 300);
    // Had the 300 samples of the unknown board been counted, the maximum would have changed.
    QCOMPARE(child<QSpinBox>("spinBoxLatency")->maximum(), latencyMax);
}

void TestOvikMainWindow::buildParametersSetTheChannelCount()
{
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    m_window->deviceInfoUpdated(boardA, 2001);
    // The send is deferred until the event loop runs, so the check is repeated while events are
    // processed, up to a time limit.
    QTRY_COMPARE(sent.count(), 1); // once the boards reporting in this pass have all reported
    const BaseDeviceAppConfig out = lastSent(sent);
    QCOMPARE(out.deviceConfigs.value(boardA).ovikCoreConfig.nCh, 16u);
    // boardB has not reported, so its channel count stays 0; a report reaches just the board it is
    // about.
    QCOMPARE(out.deviceConfigs.value(boardB).ovikCoreConfig.nCh, 0u);
    // Known already: nothing more is sent.
    m_window->deviceInfoUpdated(boardA, 2001);
    // Gives a deferred send the chance to happen. Without it the count would be 1 even if a second
    // one were waiting.
    QCoreApplication::processEvents();
    QCOMPARE(sent.count(), 1);
}

void TestOvikMainWindow::boardsReportingTogetherAreOneEdit()
{
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    // No events are processed between the two reports, so both are noted before the deferred send
    // runs.
    m_window->deviceInfoUpdated(boardA, 2001);
    m_window->deviceInfoUpdated(boardB, 2001);
    QTRY_COMPARE(sent.count(), 1);
    // The wait above ends at the first send; a second one still in the queue would come out here
    // and spoil the count.
    QCoreApplication::processEvents();
    QCOMPARE(sent.count(), 1);
    const BaseDeviceAppConfig out = lastSent(sent);
    // The expected count comes from the board kind, so each board gets its own number, whatever
    // the other one has.
    QCOMPARE(int(out.deviceConfigs.value(boardA).ovikCoreConfig.nCh), OvikCoreConfig::getNumberOfChannels(boardA.deviceId));
    QCOMPARE(int(out.deviceConfigs.value(boardB).ovikCoreConfig.nCh), OvikCoreConfig::getNumberOfChannels(boardB.deviceId));
}

void TestOvikMainWindow::controlState_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("anyState");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("boardControls");
    const QList<FsmState> states{FsmState::NotReady, FsmState::Error,    FsmState::Ready,
                                 FsmState::Preparing, FsmState::Starting, FsmState::Running,
                                 FsmState::Stopping,  FsmState::Calibrating, FsmState::AdcSerDesCalibrating};
    // Nine states, each with and without a remote peer and with and without the edit flag, make 36
    // rows.
    for (FsmState state : states)
        for (bool remote : {false, true})
            for (bool anyState : {false, true}) {
                // Error and Ready allow editing and the board controls. The edit flag adds editing
                // in the other states except Calibrating, but never the board controls: Preparing
                // with the flag gives edit true and boardControls false.
                const bool errorOrReady = state == FsmState::Error || state == FsmState::Ready;
                // A remote peer takes away Start and Stop and nothing else; the edit columns do
                // not look at it.
                QTest::addRow("%s%s%s", qPrintable(fsmStateToString(state)), remote ? " remote" : "",
                              anyState ? " edit-any-state" : "")
                    << state << remote << anyState << (state == FsmState::Ready && !remote)
                    << (state == FsmState::Running && !remote)
                    << (errorOrReady || (anyState && state != FsmState::Calibrating)) << errorOrReady;
            }
}

void TestOvikMainWindow::controlState()
{
    QFETCH(FsmState, state);
    QFETCH(bool, remote);
    QFETCH(bool, anyState);
    QFETCH(bool, start);
    QFETCH(bool, stop);
    QFETCH(bool, edit);
    QFETCH(bool, boardControls);
    // Set before any state is sent, since the window reads the flag when it decides what can be
    // edited.
    Globals::instance().editAnyState = anyState;
    makeWindow();
    // From the other side first, so that every value is really applied.
    m_window->onFsmStateChange(edit ? FsmState::Running : FsmState::Ready);
    m_window->setRemoteControlActive(remote);
    m_window->onFsmStateChange(state);
    QCOMPARE(child<QPushButton>("pushButtonStart")->isEnabled(), start);
    QCOMPARE(child<QPushButton>("pushButtonStop")->isEnabled(), stop);
    // The message names the group box, because a failure inside the loop would otherwise not tell
    // which one was wrong.
    for (const char *group : {"groupBoxAdc", "groupBoxTtl", "groupBoxBlc", "groupBoxFir"})
        QVERIFY2(child<QGroupBox>(group)->isEnabled() == edit, group);
    QCOMPARE(m_window->deviceChModel->isEnabled(), edit);
    QCOMPARE(action("actionReset_Dravnet")->isEnabled(), boardControls);
    QCOMPARE(action("actionSend_soft_reset")->isEnabled(), boardControls);
    QCOMPARE(child<DeviceStatusTableViewFancy>("deviceStatusTableView")->isControlEnabled(), boardControls);
    // The calibration window can be opened in each of the nine states; its own buttons decide what
    // may be done there.
    QVERIFY(action("actionCalibrationData")->isEnabled());
}

void TestOvikMainWindow::startAndStop()
{
    // Both boards are disabled, so Start can be clicked in Ready but has nothing to run.
    makeWindow(twoBoards(false, false));
    m_window->onFsmStateChange(FsmState::Ready);
    QSignalSpy start(m_window.get(), &OvikMainWindow::performLocalStart);
    QSignalSpy stop(m_window.get(), &OvikMainWindow::performLocalStop);
    {
        // The capture lives in its own block, so the log goes back to normal before the rest of
        // the test.
        MessageCapture capture;
        child<QPushButton>("pushButtonStart")->click();
        QCOMPARE(capture.count(QStringLiteral("There is no enabled device")), 1);
    }
    QCOMPARE(start.count(), 0);

    // One enabled board out of two is enough for a start.
    m_window->setConfig(2, twoBoards(false, true));
    child<QPushButton>("pushButtonStart")->click();
    QCOMPARE(start.count(), 1);

    // A run-control peer in charge: the buttons do nothing, even when clicked through.
    m_window->setRemoteControlActive(true);
    // The slot is called directly, because click() on a disabled button would never reach it and
    // the slot's own guard would go untested.
    m_window->on_pushButtonStart_clicked();
    // Stop belongs to the Running state, so the peer is left as the one reason for the stop
    // request to be refused.
    m_window->onFsmStateChange(FsmState::Running);
    m_window->on_pushButtonStop_clicked();
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 0);

    m_window->setRemoteControlActive(false);
    // No new run state is sent after the peer is gone, yet the click works: setRemoteControlActive
    // updates the buttons by itself.
    child<QPushButton>("pushButtonStop")->click();
    QCOMPARE(stop.count(), 1);

    // Nor while the window writes a configuration into its controls.
    m_window->guiUpdateDepth = 1;
    m_window->on_pushButtonStart_clicked();
    m_window->on_pushButtonStop_clicked();
    // Back to 0 before the checks, so a failing one does not leave the window believing that it is
    // still being refreshed.
    m_window->guiUpdateDepth = 0;
    QCOMPARE(start.count(), 1);
    QCOMPARE(stop.count(), 1);
}

void TestOvikMainWindow::statusOfEnabledBoardsOnly()
{
    makeWindow(twoBoards(true, false));
    // The table model belongs to the window's view. The test checks it beside statusMap, because a
    // status has to reach both or neither.
    DeviceStatusTableModel *table = m_window->getDeviceStatusTableView()->statusModel();
    ModularDeviceStatus status;
    status.connected = true;
    status.index = boardB; // not enabled
    m_window->deviceStatusUpdated(status);
    QVERIFY(!m_window->statusMap.contains(boardB));
    // Asking for a board the table does not know gives a status that is not connected.
    QVERIFY(!table->statusOf(boardB).connected);

    status.index = boardA;
    m_window->deviceStatusUpdated(status);
    QVERIFY(m_window->statusMap.contains(boardA));
    QVERIFY(table->statusOf(boardA).connected);
    QCOMPARE(table->rowCount(), 1);

    // Disabled later: dropped at the next status.
    m_window->setConfig(2, twoBoards(false, true));
    status.index = boardB;
    m_window->deviceStatusUpdated(status);
    // A configuration change alone does not clear the map; boardA's entry goes when the status of
    // boardB is handled.
    QCOMPARE(m_window->statusMap.keys(), QList<DeviceIndex>({boardB}));
}

void TestOvikMainWindow::prepareForStop()
{
    makeWindow();
    // The window has a signal with the same name as this test; the class name in front picks the
    // signal.
    QSignalSpy stopAt(m_window.get(), &OvikMainWindow::prepareForStop);
    ModularDeviceStatus status;
    status.index = boardA;
    status.connected = true;
    RunStatistic statistic;
    // A finished run is what leads the window to announce the last event; the state and the event
    // number arrive in the same status.
    statistic.state = RunStatistic::RunFinished;
    status.runStatistic = statistic;
    EvNumStatus evNum;
    evNum.evNum = 0;
    // The status takes its own copies of both parts, so the later change is made through `status`
    // and not through `evNum`.
    status.evNumStatus = evNum;
    // A finished run without any event: nothing (0 - 1 would name event 4294967295).
    m_window->deviceStatusUpdated(status);
    QCOMPARE(stopAt.count(), 0);

    status.evNumStatus->evNum = 1000;
    // The same finished run is reported again, now with a number. The earlier report without
    // events must not have used up the announcement.
    m_window->deviceStatusUpdated(status);
    QCOMPARE(stopAt.count(), 1);
    // The number reported is one past the last event, so 1000 announces event 999.
    QCOMPARE(stopAt.at(0).at(0).toUInt(), 999u);
}

void TestOvikMainWindow::debugActions()
{
    makeWindow();
    // Both reset actions are enabled only in Error and Ready, and trigger() does nothing on a
    // disabled action.
    m_window->onFsmStateChange(FsmState::Ready);
    QSignalSpy reset(m_window.get(), &OvikMainWindow::softReset);
    QSignalSpy dravnet(m_window.get(), &OvikMainWindow::dravnet_reset_all);
    QSignalSpy print(m_window.get(), &OvikMainWindow::printFsmInputs);
    action("actionSend_soft_reset")->trigger();
    action("actionReset_Dravnet")->trigger();
    action("actionPrint_FSM_inputs")->trigger();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(dravnet.count(), 1);
    QCOMPARE(dravnet.at(0).at(0).toBool(), true);
    QCOMPARE(print.count(), 1);
    action("actionCalibrationData")->trigger();
    // The dialog is on screen after trigger() has returned, so it is opened without blocking the
    // main window.
    QVERIFY(m_window->calibrationDialog->isVisible());
}

void TestOvikMainWindow::separateChannelEnable()
{
    makeWindow();
    QSignalSpy sent(m_window.get(), &ReadoutAppMainWindow::configChanged);
    action("actionSeparate_channel_enable")->setChecked(true);
    // The choice lives in the settings, not in the configuration, and is written at the moment of
    // the toggle.
    QCOMPARE(QSettings().value(QStringLiteral("separateChEn")).toBool(), true);
    QVERIFY(m_window->deviceTreeView()->isSeparateChEn());
    // Toggling still sends one configuration, and the window holds the same one afterwards, so its
    // echo would change nothing.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(lastSent(sent), m_window->config);
}

void TestOvikMainWindow::settingsSurviveARestart()
{
    makeWindow();
    action("actionSeparate_channel_enable")->setChecked(true);
    action("actionDisable_match_win_limitations")->setChecked(false);
    // Destroying the window stands for leaving the program; what the next one knows must come from
    // the stored settings.
    m_window.reset();
    {
        const QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("separateChEn")).toBool(), true);
        // The action was unchecked, and it disables the limit, so the stored setting reads true.
        QCOMPARE(settings.value(QStringLiteral("matchWinLimitEn")).toBool(), true);
        // Looks for the file itself, as reading the values back could be answered from QSettings'
        // memory.
        QVERIFY(QFile::exists(settings.fileName()));
    }
    BaseDeviceAppConfig config = twoBoards();
    // With the limit restored, a latency of 50 holds the match window at 50 instead of 670, which
    // shows that the option is applied and not just displayed.
    config.commonConfig.ovikCoreConfig.latency = 50;
    config.unify_config();
    makeWindow(config);
    QVERIFY(action("actionSeparate_channel_enable")->isChecked());
    QVERIFY(!action("actionDisable_match_win_limitations")->isChecked());
    QVERIFY(m_window->deviceTreeView()->isSeparateChEn());
    QCOMPARE(child<QSpinBox>("spinBoxMatchWin")->maximum(), 50);

    // Back to the defaults after another restart.
    action("actionSeparate_channel_enable")->setChecked(false);
    action("actionDisable_match_win_limitations")->setChecked(true);
    // The window held so far is not destroyed first, so the new one must find the options already
    // stored by the toggles.
    makeWindow();
    QVERIFY(!action("actionSeparate_channel_enable")->isChecked());
    QVERIFY(action("actionDisable_match_win_limitations")->isChecked());
}

void TestOvikMainWindow::treeSettingsGoThroughTheWindow()
{
    makeWindow();
    // The operator's column width goes out with the window's settings and comes back in a new one.
    DeviceChTreeView *tree = m_window->deviceTreeView();
    // An offset from the current width makes sure that the saved value differs from the one a new
    // window starts with.
    const int width = tree->columnWidth(0) + 57;
    tree->setColumnWidth(0, width);
    {
        // The block ends the life of this object, which writes its values out before the next
        // window is made.
        QSettings settings;
        m_window->saveAppGuiSettings(settings);
        QVERIFY(settings.contains(QStringLiteral("DeviceChTreeView/header")));
    }
    makeWindow();
    // Building a window does not restore the tree's columns. That takes the call to
    // loadAppGuiSettings below, so its effect can be seen.
    QVERIFY(m_window->deviceTreeView()->columnWidth(0) != width);
    const QSettings settings;
    m_window->loadAppGuiSettings(settings);
    QCOMPARE(m_window->deviceTreeView()->columnWidth(0), width);
}

void TestOvikMainWindow::helpPages()
{
    makeWindow();
    const QResource page(QStringLiteral(":/rawDataFormat.html"));
    QVERIFY(page.isValid());
    // The page is stored compressed, so the bytes QResource::data() returns are not readable text
    // and have to be unpacked first.
    QVERIFY(page.compressionAlgorithm() != QResource::NoCompression);

    const QString raw = OvikMainWindow::rawDataFormatText();
    // Samples of the page's content from several places, which catches a page that was cut short
    // or not unpacked.
    for (const char *fragment : {"0x2A502A50", "Event number", "Board serial number", "23:2", "TAI nanoseconds",
                                 "TAI flags", "href="})
        QVERIFY2(raw.contains(QLatin1String(fragment)), fragment);

    QString shown;
    // Prepared before the trigger, which returns once the dialog is closed. For the same reason
    // the lambda may safely refer to `shown` on this stack.
    onNextModal([&shown](QWidget *dialog) {
        // Without the label `shown` stays empty, and the comparison with the page text below
        // fails.
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("labelRawDataFormat")))
            shown = label->text();
        // The picture is a by-product: whether it could be saved is not checked, and the test does
        // not depend on it.
        dialog->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/ovik2-raw-data-format.png"));
    });
    action("actionRaw_data_format")->trigger();
    QCOMPARE(shown, raw);

    const QString txt = OvikMainWindow::txtDataFormatText();
    // This text is compared at its beginning and its end, which fixes the frame and leaves the
    // lines between them free to change.
    QVERIFY(txt.startsWith(QStringLiteral("<h2>OVIK2 Txt Data format</h2><p>File constructs with following lines:</p><ul>")));
    QVERIFY(txt.endsWith(QStringLiteral("<dd><i>ADC sample in signed 16-bit integer</i></dd></dl>")));
    QString title;
    // The title is read inside the callback, because the box may no longer exist when trigger()
    // returns.
    onNextModal([&title](QWidget *box) { title = box->windowTitle(); });
    action("actionTxt_data_format")->trigger();
    QCOMPARE(title, QStringLiteral("Txt data format"));
}

QTEST_MAIN(TestOvikMainWindow)
#include "tst_OvikMainWindow.moc"
