// The main window on its own (no core): its form and menus, the PCB channel option, the channel
// map page, Start/Stop by state and remote control, the monitor's drawing interval and labels, the
// channel-group selector, the sparse markers, and the two view settings kept across a restart.

#include "KivraMainWindow.h"

#include "gui/AdcCalibrationDialog.h"
#include "gui/AdcConfigWidget.h"
#include "gui/AdcStatusWidget.h"
#include "gui/ChannelMapPage.h"
#include "gui/ChannelsSetupForm.h"
#include "gui/LemoMuxDialog.h"
#include "gui/PreamplifierDialog.h"

#include "DeviceLists.h"
#include "TestSettings.h"

#include <qem-daq/gui/dialogs/SparseDialog.h>
#include <qem-daq/gui/plots/WaveformKeyItem.h>
#include <qem-daq/gui/plots/WaveformLinesItem.h>
#include <qem-daq/gui/plots/WaveformPlot.h>

#include <qwt_plot_marker.h>
#include <qwt_text.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Both boards share the device id 0xBA and differ only in the serial, which is the part the curve
// titles show: "A1 #0" for this one.
const DeviceIndex a(0xBA, 0xA1);
const DeviceIndex b(0xBA, 0xB2);

// Equal content on each call, so a second setConfig() with it can stand for an unchanged
// configuration in sparseMarkers().
BaseDeviceAppConfig twoBoards()
{
    return configEnabling({a, b});
}

// Builds one block for each of the two boards, with one three-sample hit per listed channel. A
// drawn event therefore gives two curves per channel when no group is selected: {0, 1} makes 4,
// {0, 1, 2} makes 6.
CompleteEvent eventOf(quint32 evNum, QVector<int> channels)
{
    CompleteEvent event;
    for (const DeviceIndex &board : {a, b}) {
        OvikEvent block;
        block.deviceId = board.deviceId;
        block.serial = board.serial;
        block.evNum = evNum;
        for (const int ch : channels) {
            // The channel is kept twice, as the key of chHits and in the hit itself. The hit holds
            // it in 8 bits, so test channels have to stay below 256.
            AdcChHit hit;
            hit.ch = quint8(ch);
            hit.samples = {1.0, 2.0, 3.0};
            block.chHits[ch].adcHits.append(hit);
        }
        event.events.insert(board, block);
    }
    return event;
}

// Describes a board by its channel count, at 8 channels per chip: 64 gives 8 chips, 32 gives 4.
// The division drops a remainder, so pass multiples of 8.
DeserializersControlBuildParams channels(int count)
{
    DeserializersControlBuildParams bp;
    bp.adcChips = quint8(count / 8);
    bp.chPerChip = 8;
    return bp;
}

QStringList comboItems(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Each test function builds its own window with makeWindow(), between init(), which empties the
// settings, and cleanup(), which destroys the window. The clock m_now is shared by all tests and
// is not set back, so tests may rely on steps of it but not on its absolute value.
class tst_KivraMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void menus();
    // Qt Test pairs the two by name: the function ending in _data fills a table, and the function
    // without the suffix runs once per row, with init() and cleanup() around each run.
    void pcbChannelOption_data();
    void pcbChannelOption();
    void channelMapPage();
    void startStopFollowStateAndRemoteControl_data();
    void startStopFollowStateAndRemoteControl();
    void drawingInterval();
    void pcbLabelsRedrawTheLastEvent();
    void channelGroupSelector();
    void sparseMarkers();
    void settingsSurviveARestart();
    void showWaveformsSwitchesDecodingOff();
    void documentationMessageIsReadable();
    void curvesOfAGroupAreNamedOnThePlot();

private:
    void makeWindow(bool pcbChEnabled = false);
    QAction *action(const char *name) const { return child<QAction>(name); }
    // Finds a widget or action anywhere below the window by type and object name. A missing one
    // ends the whole program through qFatal(), because QVERIFY returns without a value and cannot
    // be used in a function that has to return something. Call it only after makeWindow().
    template <class T>
    T *child(const char *name) const
    {
        T *found = m_window->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // The directory is deleted together with this object, so it lasts for all tests. It is
    // declared before m_window and is therefore destroyed after it.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<KivraMainWindow> m_window;
    // Time in milliseconds as the window sees it. Tests advance it by hand, so no test has to wait
    // for the drawing interval.
    qint64 m_now = 1000;
};

// Runs once before the first test. A failure here makes Qt Test skip the test functions, so init()
// does not get to clear settings without a valid directory having been handed over.
void tst_KivraMainWindow::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    useTestSettings(m_settingsDir.path(), QStringLiteral("kivra-window"));
}

// Without this, the view switches saved by one test would be loaded by the next.
void tst_KivraMainWindow::init()
{
    QSettings().clear();
}

// A failed QVERIFY or QCOMPARE returns from the test at once. The window is released here, so that
// it goes away in that case too.
void tst_KivraMainWindow::cleanup()
{
    m_window.reset();
}

// Brings up a window in the order form, finishing, clock, configuration. It does not load
// settings; tests that need them call loadSettings() themselves. A second call in the same test
// stands for a restart: the new window is built first, then the assignment destroys the old one,
// and pointers taken from the old one become invalid.
void tst_KivraMainWindow::makeWindow(bool pcbChEnabled)
{
    m_window = std::make_unique<KivraMainWindow>(pcbChEnabled);
    m_window->setupForm();
    m_window->finishWindow();
    // The lambda reads m_now at each call, so a later change of m_now takes effect at once. It
    // captures this object, which outlives the window.
    m_window->setDrawClock([this] { return m_now; });
    m_window->setConfig(1, twoBoards());
}

void tst_KivraMainWindow::form()
{
    makeWindow();
    QCOMPARE(m_window->objectName(), QStringLiteral("KivraMainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KIVRA"));
    QVERIFY(!m_window->windowIcon().isNull());
    // An image that cannot be loaded has size 0 x 0, so these size checks also prove that the
    // resources are built into the program.
    QCOMPARE(QImage(QStringLiteral(":/kivras2v2_256px.png")).size(), QSize(256, 181));
    QCOMPARE(QImage(QStringLiteral(":/kivra-splash_v1.png")).size(), QSize(320, 240));
    QCOMPARE(QImage(QStringLiteral(":/desktop-icon.png")).size(), QSize(48, 48));
    QCOMPARE(m_window->getDeviceStatusTableView(), m_window->adcStatusWidget());
    QCOMPARE(m_window->adcConfigWidget()->objectName(), QStringLiteral("adcConfigWidget"));
    QCOMPARE(m_window->adcConfigWidget()->minimumSize(), QSize(200, 200));
    // curveKind() returns an optional and QCOMPARE wants the same type on both sides, hence the
    // wrapped expected value.
    QCOMPARE(m_window->xPlot()->curveKind(), std::optional<WaveformPlot::CurveKind>(WaveformPlot::Lines));
    QCOMPARE(comboItems(m_window->comboBoxOctalADC()),
             (QStringList{"Octal ADC1", "Octal ADC2", "Octal ADC3", "Octal ADC4", "Octal ADC5", "Octal ADC6",
                          "Octal ADC7", "Octal ADC8"}));
    // The form's items carry no board: every channel is shown.
    m_window->comboBoxOctalADC()->setCurrentIndex(3);
    QVERIFY(!m_window->getDisplaySelection());
    QCOMPARE(child<QPushButton>("pushButtonStart")->styleSheet(), QStringLiteral("font-size: 18pt"));
    QVERIFY(!child<QPushButton>("pushButtonStop")->icon().isNull());
    QCOMPARE(child<QPushButton>("pushButtonChannelsSetup")->text(), QStringLiteral("Channels setup..."));
    // The casts give the four pointers one common type for the loop. The parent matters for
    // ownership: Qt deletes children with their parent, so the dialogs go when the window goes.
    for (QObject *child : {static_cast<QObject *>(m_window->channelsSetupForm), static_cast<QObject *>(m_window->lemoMuxDialog),
                           static_cast<QObject *>(m_window->preamplifierDialog),
                           static_cast<QObject *>(m_window->calibrationDialog)})
        QCOMPARE(child->parent(), m_window.get());
    // This dialog is not there from the start; channelMapPage() shows that the menu action makes
    // it.
    QVERIFY(!m_window->getChannelMapDialog());
    // The main window itself is not shown in this test. A dialog is a top-level window, so it can
    // be visible all the same.
    child<QPushButton>("pushButtonChannelsSetup")->click();
    QVERIFY(m_window->channelsSetupForm->isVisible());
    action("actionBaseline_RMS_check")->trigger();
    QVERIFY(m_window->calibrationDialog->isVisible());
}

void tst_KivraMainWindow::menus()
{
    makeWindow();
    // Separators become "-" and the "&" of the shortcut letters stays in the texts. Hidden entries
    // are listed as well, since actions() does not filter by visibility.
    const auto texts = [](QMenu *menu) {
        QStringList list;
        for (QAction *entry : menu->actions())
            list << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        return list;
    };
    QStringList titles;
    for (QAction *entry : m_window->menuBar()->actions())
        titles << entry->text();
    QCOMPARE(titles, (QStringList{"&File", "Optio&ns", "Tools", "&Help"}));
    // Only the start of each menu is compared, so entries that follow do not break the test.
    QCOMPARE(texts(child<QMenu>("menuHelp")).mid(0, 3), (QStringList{"KIVRA &Documentation", "&Channel map", "-"}));
    QCOMPARE(texts(child<QMenu>("menuOptions")).mid(0, 4),
             (QStringList{"Show PCB ch", "Show configuration widget", "Show waveforms", "-"}));
    QCOMPARE(texts(child<QMenu>("menuTools")).mid(0, 2), (QStringList{"Baseline RMS check", "Print FSM inputs"}));
    QVERIFY(!action("actionChannel_map")->isVisible());
    // Counts over all actions below the window, whatever menu they are in, so a second entry with
    // the same text would be noticed.
    int printActions = 0;
    for (QAction *entry : m_window->findChildren<QAction *>())
        printActions += entry->text() == QStringLiteral("Print FSM inputs");
    QCOMPARE(printActions, 1);
    // A spy records only what is emitted after it was made, so it has to come before the trigger.
    QSignalSpy print(m_window.get(), &KivraMainWindow::printFsmInput);
    action("actionPrint_FSM_inputs")->trigger();
    QCOMPARE(print.count(), 1);

    // The framework's configure menu holds the two hidden board-module entries.
    QAction *lemo = m_window->lemoMuxAction();
    QAction *preamp = m_window->preamplifierAction();
    QVERIFY(lemo && preamp);
    QCOMPARE(lemo->text(), QStringLiteral("LEMO MUX config..."));
    QCOMPARE(preamp->text(), QStringLiteral("AD5622 preamplifier..."));
    QVERIFY(m_window->configureMenu()->actions().contains(lemo));
    QVERIFY(!lemo->isVisible() && !preamp->isVisible());
    QCOMPARE(lemo->property("sdb_list").toList(), QVariantList{QVariant::fromValue(quint32(0x2E0160F8))});
    QCOMPARE(preamp->property("sdb_list").toList(), QVariantList{QVariant::fromValue(quint32(0x69A3A210))});
    // trigger() works on a hidden action, so the wiring to the dialog can be checked although the
    // entry is not offered.
    lemo->trigger();
    QVERIFY(m_window->lemoMuxDialog->isVisible());
    preamp->trigger();
    QVERIFY(m_window->preamplifierDialog->isVisible());
    // The sparse dialog is offered: the window shows its markers.
    QVERIFY(m_window->sparseDialog->hasMarkerDisplay());
}

void tst_KivraMainWindow::pcbChannelOption_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("without the option") << false;
    QTest::newRow("with the option") << true;
}

void tst_KivraMainWindow::pcbChannelOption()
{
    QFETCH(bool, enabled);
    makeWindow(enabled);
    QAction *pcb = action("actionShow_PCB_ch");
    QCOMPARE(pcb->isVisible(), enabled);
    QCOMPARE(pcb->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    m_window->show();
    // Keyboard shortcuts are matched only in the active window, so the window has to be shown and
    // active before the key press. Otherwise the row with the option would fail.
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The option starts switched off, so one Ctrl+H turns it on where the action is visible and
    // leaves it off where it is not.
    QTest::keyClick(m_window.get(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(m_window->isShowPcbCh(), enabled); // a hidden action's shortcut does nothing
}

void tst_KivraMainWindow::channelMapPage()
{
    makeWindow();
    action("actionChannel_map")->trigger();
    QDialog *dialog = m_window->getChannelMapDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Channel map help"));
    QCOMPARE(dialog->size(), QSize(800, 600));
    QVERIFY(dialog->isVisible());
    const QString page = dialog->findChild<QTextEdit *>()->toPlainText();
    for (const char *text : {"MAP for Didarida ver. 2", "Input connector", "Signals", "ADC's Channels", "X1", "X7"})
        QVERIFY2(page.contains(QLatin1String(text)), text);
    dialog->hide();
    action("actionChannel_map")->trigger(); // made once, shown every time
    QCOMPARE(m_window->getChannelMapDialog(), dialog);
    QVERIFY(dialog->isVisible());

    QTemporaryDir dir;
    // Three file cases follow, each with its own result: an empty file and a missing one give
    // different messages, and a file with a zero byte gives the text before that byte.
    QFile empty(dir.filePath(QStringLiteral("empty.html")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(channelMapPageText(empty.fileName()), QStringLiteral("<b>Channel map file is empty.</b>"));
    QFile zero(dir.filePath(QStringLiteral("zero.html")));
    QVERIFY(zero.open(QIODevice::WriteOnly));
    // The length is passed because a plain C string would end at the zero byte: 9 characters of
    // markup, the zero and 4 of "junk" make 14. Closing the file next writes the buffered bytes
    // out before the page is read.
    zero.write(QByteArray("<p>X1</p>\0junk", 14));
    zero.close();
    QCOMPARE(channelMapPageText(zero.fileName()), QStringLiteral("<p>X1</p>"));
    QCOMPARE(channelMapPageText(dir.filePath(QStringLiteral("missing.html"))),
             QStringLiteral("<b>There is no channel map file.</b>"));
}

void tst_KivraMainWindow::startStopFollowStateAndRemoteControl_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("stop");
    QTest::newRow("Ready") << FsmState::Ready << true << false;
    QTest::newRow("Running") << FsmState::Running << false << true;
    QTest::newRow("Error") << FsmState::Error << false << false;
    QTest::newRow("Calibrating") << FsmState::Calibrating << false << false;
}

// Checks the enabled flags and then clicks both buttons. click() on a disabled button emits
// nothing, so the counts prove both the signal wiring and that a disabled button cannot start or
// stop.
void tst_KivraMainWindow::startStopFollowStateAndRemoteControl()
{
    QFETCH(FsmState, state);
    QFETCH(bool, start);
    QFETCH(bool, stop);
    makeWindow();
    m_window->onFsmStateChange(state);
    QCOMPARE(child<QPushButton>("pushButtonStart")->isEnabled(), start);
    QCOMPARE(child<QPushButton>("pushButtonStop")->isEnabled(), stop);
    QSignalSpy starts(m_window.get(), &KivraMainWindow::performLocalStart);
    QSignalSpy stops(m_window.get(), &KivraMainWindow::performLocalStop);
    child<QPushButton>("pushButtonStart")->click();
    child<QPushButton>("pushButtonStop")->click();
    QCOMPARE(starts.count(), start ? 1 : 0);
    QCOMPARE(stops.count(), stop ? 1 : 0);
    // Only the surrounding box is switched. Qt disables the children with it, and enabling the box
    // again does not enable a button that was disabled on its own, so the choice made for the
    // state survives remote control.
    m_window->setRemoteControlActive(true); // the box of both goes while a peer is in charge
    QVERIFY(!child<QWidget>("widgetStartStop")->isEnabled());
    m_window->setRemoteControlActive(false);
    QVERIFY(child<QWidget>("widgetStartStop")->isEnabled());
    // Nothing else follows the state: the configuration widget stays editable.
    QVERIFY(m_window->adcConfigWidget()->isEnabled());
}

// Monitor events are drawn at most every 20 ms, counted from the last drawing. The status label
// and getLastEvent() follow the drawn event, not the last one received.
void tst_KivraMainWindow::drawingInterval()
{
    makeWindow();
    WaveformPlot *plot = m_window->xPlot();
    m_window->onMonitorEvent(eventOf(5, {0, 1}));
    QCOMPARE(plot->curveCount(), 4);
    QCOMPARE(m_window->getStatusLabel()->text(), QStringLiteral("Ev 5"));
    m_now += 10; // 10 ms later: dropped
    m_window->onMonitorEvent(eventOf(6, {0}));
    QCOMPARE(plot->curveCount(), 4);
    QCOMPARE(m_window->getLastEvent().events.first().evNum, quint32(5));
    // The forced drawing also restarts the interval. Event 8 comes 29 ms after event 5 but only 19
    // ms after this one, and it is dropped; 1 ms later event 9 is drawn.
    m_window->DrawScope(eventOf(7, {0}), true); // a forced redraw ignores the interval
    QCOMPARE(plot->curveCount(), 2);
    m_now += 19;
    m_window->onMonitorEvent(eventOf(8, {0}));
    QCOMPARE(m_window->getStatusLabel()->text(), QStringLiteral("Ev 7"));
    m_now += 1;
    m_window->onMonitorEvent(eventOf(9, {0, 1, 2}));
    QCOMPARE(m_window->getStatusLabel()->text(), QStringLiteral("Ev 9"));
    QCOMPARE(plot->curveCount(), 6);
    QCOMPARE(plot->linesItem()->curveCount(), 6); // all of them in the one lines item
    // Same kind: titles keep serial, "#" and channel.
    QCOMPARE(plot->waveformData().at(0).title, QStringLiteral("A1 #0"));
}

void tst_KivraMainWindow::pcbLabelsRedrawTheLastEvent()
{
    makeWindow(true);
    m_window->onMonitorEvent(eventOf(1, {16}));
    QCOMPARE(m_window->xPlot()->waveformData().at(0).title, QStringLiteral("A1 #16"));
    // Only 1 ms passes, well inside the drawing interval, so the new title proves that the toggle
    // redraws the kept event without waiting for the interval.
    m_now += 1;
    action("actionShow_PCB_ch")->setChecked(true);
    QCOMPARE(m_window->xPlot()->waveformData().at(0).title, QStringLiteral("pcb64"));
}

void tst_KivraMainWindow::channelGroupSelector()
{
    makeWindow();
    QComboBox *combo = m_window->comboBoxOctalADC();
    // The board C5/77 is not in the configuration, so a warning is expected. Qt Test fails the
    // test if an announced message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("There is no device in settings with index:.*C5"));
    m_window->setDeserializersControlBuildParams(DeviceIndex(0xC5, 0x77), channels(8));
    m_window->setDeserializersControlBuildParams(a, channels(64));
    m_window->setDeserializersControlBuildParams(b, channels(32));
    // One entry for all channels, then one per group of 8: 64 / 8 = 8 for A1, 32 / 8 = 4 for B2
    // and 8 / 8 = 1 for 77. Board 77 comes last although it reported first.
    QCOMPARE(combo->count(), 1 + 8 + 4 + 1);
    QCOMPARE(combo->itemText(0), QStringLiteral("All channels"));
    QCOMPARE(combo->itemText(1), QStringLiteral("A1 Octal 1 (1-8)"));
    // The printed ranges advance by 64 per board, whatever its real size: A1 starts at 1, B2 at 65
    // and 77 at 129, although B2 has only 32 channels. The entry index does follow the real sizes:
    // 1 + 8 = 9 here, 1 + 8 + 4 = 13 for the next.
    QCOMPARE(combo->itemText(9), QStringLiteral("B2 Octal 1 (65-72)"));
    QCOMPARE(combo->itemText(13), QStringLiteral("77 Octal 1 (129-136)"));

    m_window->onMonitorEvent(eventOf(1, {0, 8, 9}));
    QCOMPARE(m_window->xPlot()->curveCount(), 6);
    // Of the channels 0, 8 and 9 in the event, this group holds 8 and 9, and A1 is left out
    // altogether, so 6 curves become 2. The clock has not moved, so the redraw does not wait for
    // the interval.
    combo->setCurrentIndex(10); // B2, second group: channels 8 to 15, redrawn at once
    QVERIFY(m_window->getDisplaySelection());
    QCOMPARE(m_window->getDisplaySelection()->board, b);
    QCOMPARE(m_window->xPlot()->curveCount(), 2);
    // The kind numbers a curve across boards with the same step of 64: B2 is the second board, so
    // its channel 8 gets 64 + 8 = 72.
    QCOMPARE(m_window->xPlot()->waveformData().at(0).kind, 64 + 8);

    // The same count again leaves box and selection as they are; a new count falls back to all.
    m_window->setDeserializersControlBuildParams(b, channels(32));
    QCOMPARE(combo->currentIndex(), 10);
    // B2 now has 2 groups instead of 4. The selection goes back to the first entry, so all
    // channels are shown again.
    m_window->setDeserializersControlBuildParams(b, channels(16));
    QCOMPARE(combo->currentIndex(), 0);
    QVERIFY(!m_window->getDisplaySelection());
    // A board that discovery reports but the configuration lacks changes nothing.
    combo->setCurrentIndex(2);
    m_window->deviceUpdated(DeviceIndex(0xBA, 0x55), LldpInfo());
    QVERIFY(m_window->getDisplaySelection());
}

void tst_KivraMainWindow::sparseMarkers()
{
    makeWindow();
    QVERIFY(m_window->getSparseMarkers().isEmpty());
    // The switch is set on the dialog, not on the window, so this also covers the connection
    // between the two.
    m_window->sparseDialog->setShowSparseMarkers(true); // the dialog's switch reaches the window
    const QVector<QwtPlotMarker *> markers = m_window->getSparseMarkers();
    // The configuration from twoBoards() gives 4 markers with a step of 2, at 0, 2, 4 and 6.
    QCOMPARE(markers.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(markers.at(i)->xValue(), 2.0 * i);
        QCOMPARE(markers.at(i)->label().text(), QStringLiteral("sparse: %1").arg(2 * i));
        QVERIFY(markers.at(i)->label().font().italic());
        QCOMPARE(markers.at(i)->lineStyle(), QwtPlotMarker::VLine);
        QCOMPARE(markers.at(i)->plot(), m_window->xPlot());
    }
    QVERIFY(m_window->xPlot()->autoReplot()); // restored after the rebuild
    // An equal configuration changes nothing, not even the markers.
    m_window->setConfig(2, twoBoards());
    // The lists hold pointers, so equality means that the same marker objects are still in place.
    QCOMPARE(m_window->getSparseMarkers(), markers);
    BaseDeviceAppConfig config = twoBoards();
    // Only board a is changed. Marker i stands at i times the step, so a count of 2 and a step of
    // 10 give 0 and 10.
    config.deviceConfigs[a].sparseParams.count = 2;
    config.deviceConfigs[a].sparseParams.step = 10;
    m_window->setConfig(3, config);
    QCOMPARE(m_window->getSparseMarkers().size(), 2);
    QCOMPARE(m_window->getSparseMarkers().at(1)->xValue(), 10.0);
    m_window->setShowSparseMarkers(false);
    QVERIFY(m_window->getSparseMarkers().isEmpty());
}

// Three windows one after the other: the first hides both parts and saves, the second loads that,
// the third loads from empty settings. Missing keys mean shown, so the hidden state in the second
// window can only come from the saved values.
void tst_KivraMainWindow::settingsSurviveARestart()
{
    makeWindow();
    QVERIFY(m_window->isShowConfigWidget());
    action("actionShow_configuration_widget")->setChecked(false);
    action("actionShow_waveforms")->setChecked(false);
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false in any
    // case, because the main window is not shown here.
    QVERIFY(m_window->adcConfigWidget()->isHidden());
    QVERIFY(m_window->xPlot()->isHidden());
    m_window->saveSettings();
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("MainWindow/showConfigWidget")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("MainWindow/showWaveforms")).toBool(), false);

    makeWindow();
    // Before loadSettings() the new window still has its default, which shows that loading, not
    // construction, hides the widget.
    QVERIFY(!m_window->adcConfigWidget()->isHidden());
    m_window->loadSettings();
    QVERIFY(!m_window->isShowConfigWidget());
    QVERIFY(!m_window->isShowWaveforms());
    QVERIFY(!action("actionShow_waveforms")->isChecked());
    QVERIFY(m_window->adcConfigWidget()->isHidden());
    QVERIFY(m_window->xPlot()->isHidden());

    QSettings().clear(); // absent keys: both shown
    makeWindow();
    m_window->loadSettings();
    QVERIFY(m_window->isShowConfigWidget() && m_window->isShowWaveforms());
}

void tst_KivraMainWindow::showWaveformsSwitchesDecodingOff()
{
    makeWindow();
    QSignalSpy decode(m_window.get(), &KivraMainWindow::monitorDecodeEnabledChanged);
    action("actionShow_waveforms")->setChecked(false);
    QCOMPARE(decode.count(), 1);
    QCOMPARE(decode.at(0).at(0).toBool(), false);
    m_window->saveSettings();
    makeWindow();
    // The spy has to sit between building the window and loading the settings: the signal under
    // test is emitted during the load, and the earlier spy watches the window that is gone.
    QSignalSpy restored(m_window.get(), &KivraMainWindow::monitorDecodeEnabledChanged);
    m_window->loadSettings(); // the restored switch turns decoding off again
    QCOMPARE(restored.count(), 1);
    QCOMPARE(restored.at(0).at(0).toBool(), false);
}

// Without a documentation server the message comes in a box of its own: the status bar's
// permanent event label would cover it.
void tst_KivraMainWindow::documentationMessageIsReadable()
{
    makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    action("actionDocs")->trigger();
    QMessageBox *box = nullptr;
    // The condition is tried repeatedly until it holds or times out, so the box may appear a
    // little after the trigger. The assignment inside looks the box up again on each try, and a
    // null result stops before isVisible().
    QTRY_VERIFY((box = m_window->findChild<QMessageBox *>(QStringLiteral("docsMessageBox"))) && box->isVisible());
    QVERIFY2(box->text().contains(QStringLiteral("No documentation server")), qPrintable(box->text()));
    QCOMPARE(box->windowTitle(), QStringLiteral("KIVRA Documentation"));
    // Closes the box, so that it is not left open when the window is destroyed.
    box->accept();
}

// A few curves (one channel group) are named in the plot's key, by board and channel or by PCB
// channel; the key follows the "Show PCB ch" toggle.
void tst_KivraMainWindow::curvesOfAGroupAreNamedOnThePlot()
{
    makeWindow(true);
    m_window->onMonitorEvent(eventOf(1, {16, 17}));
    // Two channels on two boards make 4 entries, with board A1 first.
    const QVector<WaveformKeyItem::Entry> *key = &m_window->xPlot()->keyItem()->entries();
    QCOMPARE(key->size(), 4);
    QCOMPARE(key->at(0).title, QStringLiteral("A1 #16"));
    m_now += 1;
    action("actionShow_PCB_ch")->setChecked(true);
    // The list is fetched again after the redraw, so the check does not depend on the old pointer
    // still being the current one.
    key = &m_window->xPlot()->keyItem()->entries();
    QCOMPARE(key->at(0).title, QStringLiteral("pcb64"));
}

// Provides main() with a QApplication, which widgets need. The .moc file is included after it
// because the test class is declared in a .cpp file, and the generated code has to see that class.
QTEST_MAIN(tst_KivraMainWindow)
#include "tst_KivraMainWindow.moc"
