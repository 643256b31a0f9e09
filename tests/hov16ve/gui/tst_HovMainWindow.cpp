// The counter program's main window: the status table (columns, connection states and colours,
// White Rabbit, DDR3 and count-enable cells, serial parsing), the current-board rules, the plots
// (created once per board and histogram count, never piled up), the visible-histogram list, the
// menu, the log-integral sums and the window settings across a restart (the log-integral markers as
// the operator typed them, zeros included, with Enter never closing their dialog).

#include "HovGuiFixture.h"
#include "HovSignalRouter.h"
#include "gui/HovHistDialog.h"
#include "gui/HovHistModel.h"
#include "gui/HovHistWidget.h"
#include "gui/HovLogIntegralDialog.h"
#include "gui/HovLogIntegralModel.h"
#include "gui/HovMainWindow.h"
#include "gui/HovStreamCfgForm.h"
#include "gui/HovThresholdDialog.h"
#include "gui/HovThresholdModel.h"

#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/gui/models/Ddr3StatusTableHelper.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/gui/models/DravnetStatisticWidget.h>
#include <qem-daq/gui/models/WrStatusTableHelper.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The marker editors of the log-integral dialog's marker row, by their number.
QList<QSpinBox *> markerEditors(const HovLogIntegralDialog *dialog)
{
    // The map sorts the editors by their "id" property, so the result is in marker order whatever
    // order the layout holds them in. Two boxes with the same id would collapse into one entry,
    // which the caller's size check then shows.
    QMap<int, QSpinBox *> byId;
    const auto *row = dialog->findChild<QHBoxLayout *>(QStringLiteral("horizontalLayoutMarkers"));
    // A missing row gives an empty list instead of a crash. Labels and spacers in the row are
    // skipped, because the cast gives null for anything that is not a spin box.
    for (int i = 0; row && i < row->count(); ++i)
        if (auto *box = qobject_cast<QSpinBox *>(row->itemAt(i)->widget()))
            byId.insert(box->property("id").toInt(), box);
    return byId.values();
}

// Types `text` into a spin box and finishes it with Enter, as the operator does.
void typeAndEnter(QSpinBox *box, const QString &text)
{
    // Selecting all first makes the typed digits replace the old value; otherwise they would be
    // inserted into the text already there. Return commits the value, and in a dialog it can also
    // press a default button, which is why the callers check that the dialog is still open
    // afterwards.
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

using namespace hovgui;

// Each test builds its own window on the stack, but the stored settings, the signal router and the
// two dispatchers outlive it. Tests that need a second window put the first in an inner block, so
// that it is destroyed before the next one is made.
class tst_HovMainWindow : public QObject
{
    Q_OBJECT

private:
    // Holds the settings files of the run and is deleted with the test object, so the operator's
    // real settings are neither read nor overwritten.
    QTemporaryDir settingsDir;

    // Finds a child by type and object name at any depth. The result is null when either does not
    // match, so renaming a widget in the form shows up here at run time and not when compiling.
    template <class T>
    static T *child(const QWidget &w, const char *name)
    {
        return w.findChild<T *>(QLatin1String(name));
    }
    static QTableWidget *table(const HovMainWindow &w) { return child<QTableWidget>(w, "tableWidgetDevices"); }
    static QComboBox *combo(const HovMainWindow &w) { return child<QComboBox>(w, "comboBoxVisibleHist"); }
    static QStringList comboTexts(const HovMainWindow &w)
    {
        QStringList texts;
        for (int i = 0; i < combo(w)->count(); ++i)
            texts << combo(w)->itemText(i);
        return texts;
    }
    // A missing item and an item with empty text both read as an empty string, so a comparison
    // with QString() does not tell them apart.
    static QString cell(const HovMainWindow &w, int row, int column)
    {
        const QTableWidgetItem *item = table(w)->item(row, column);
        return item ? item->text() : QString();
    }
    // Counts every plot below the window, not just those in the grids. A plot taken out of its
    // layout but not destroyed is still counted, and that is how the tests notice plots piling up.
    static int plotWidgetCount(const HovMainWindow &w) { return w.findChildren<HovHistWidget *>().size(); }
    // Plots are built when their tab is first shown: both tabs are visited, the current one kept.
    static void showPlotTabs(HovMainWindow &w)
    {
        // Going through the tabs is what makes the window build its plots. Putting the old index
        // back keeps the visit from disturbing tests that check or store the current tab.
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabWidgetGr"));
        const int current = tabs->currentIndex();
        tabs->setCurrentWidget(w.findChild<QWidget *>(QStringLiteral("tabLogHists")));
        tabs->setCurrentWidget(w.findChild<QWidget *>(QStringLiteral("tabSpillPlots")));
        tabs->setCurrentIndex(current);
    }
    // Applies a whole configuration and then has the plots built, so callers can look at widgets
    // at once. The same key may be used again with other contents: currentBoardRules sends key 1
    // every time and expects each change to take effect. Tests of the delayed building, or of
    // updates to existing plots, call setConfig directly instead.
    static void showOnly(HovMainWindow &w, const BaseDeviceAppConfig &config, ConfigKey key = 1)
    {
        w.setConfig(key, config);
        showPlotTabs(w);
    }

private slots:
    // This has to run before any window or QSettings object exists, since the names, the default
    // format and the path are looked up when such an object is made. Both formats are redirected,
    // so a format given explicitly does not fall outside the temporary directory where the
    // platform allows the change.
    void initTestCase()
    {
        QVERIFY(settingsDir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("qem-test"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_HovMainWindow"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    void init()
    {
        // The stored settings and the dispatcher's configuration survive from one test to the
        // next. Without this reset a window could start with the boards, the tab or the markers of
        // the test before, and the result would depend on the order of the tests.
        QSettings().clear();
        HovConfigDispatcher::instance()->setConfig(BaseDeviceAppConfig());
    }

    // Separators are dropped and letter case does not matter, so "12-34-ab" reads as 0x1234AB.
    // Text without a usable number gives serial 0, which stands for no board.
    void serialParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("serial");
        QTest::newRow("hex") << "1A2B" << quint64(0x1A2B);
        QTest::newRow("grouped") << "12-34-ab" << quint64(0x1234AB);
        QTest::newRow("not hex") << "xyz" << quint64(0);
        QTest::newRow("empty") << "" << quint64(0);
    }
    void serialParsing()
    {
        QFETCH(QString, text);
        QFETCH(quint64, serial);
        const DeviceIndex index = hovDeviceIndexFromSerialText(text);
        QCOMPARE(index.serial, serial);
        // The device id is filled in only together with a serial. A failed parse leaves both at 0,
        // so the caller gets an empty index and not a half-filled one.
        QCOMPARE(int(index.deviceId), serial ? 0xD8 : 0);
        // The table's own serial text reads back as its board.
        QCOMPARE(hovDeviceIndexFromSerialText(board(0xABCDEF0123ull).getSerialStr()), board(0xABCDEF0123ull));
    }

    // The text runs from the last input to the first: {true, true, false} has its clear input at
    // the end and gives "xVV". The second row is the mirror image, so a version that kept the
    // vector's order would fail both.
    void countEnableText_data()
    {
        QTest::addColumn<QVector<bool>>("states");
        QTest::addColumn<QString>("text");
        QTest::newRow("set set clear") << QVector<bool>{true, true, false} << "xVV";
        QTest::newRow("clear set set") << QVector<bool>{false, true, true} << "VVx";
        QTest::newRow("none") << QVector<bool>{} << "";
    }
    void countEnableText()
    {
        QFETCH(QVector<bool>, states);
        QFETCH(QString, text);
        QCOMPARE(hovCeStateText(states), text);
    }

    void constructionWiring()
    {
        HovConfigDispatcher *dispatcher = HovConfigDispatcher::instance();
        // The configuration is set before the window is built. The row counts of 1 further down
        // then show that the models took it from the dispatcher while being constructed, as no
        // later change is sent.
        dispatcher->setConfig(appConfig({boardConfig(5, 2)}));
        HovMainWindow w;
        HovSignalRouter *router = HovSignalRouter::instance();
        QCOMPARE(router->mainWindow, &w);
        QCOMPARE(router->readoutAppMainWindow(), &w);
        QCOMPARE(router->histModel, w.histModel);
        QCOMPARE(router->thresholdModel, w.thresholdModel);
        QCOMPARE(router->histDialog, w.histDialog);
        auto *statistics = child<DravnetStatisticWidget>(w, "dravnetStatisticWidget");
        QCOMPARE(router->statisticWidget, statistics);
        // The count must be exactly 1: none would leave the widget without updates, and a second
        // connection would deliver each update twice.
        QCOMPARE(hovWindowDeviceDispatcher()->connectionCount(statistics, QStringLiteral("DeviceList")), 1);
        QCOMPARE(dispatcher->connectionCount(w.thresholdDialog, QStringLiteral("AppConfig")), 1);
        auto *form = child<HovStreamCfgForm>(w, "streamCfgWidget");
        // A failed QVERIFY leaves the test at once, so the form can be dereferenced below without
        // another null check.
        QVERIFY(form);
        QCOMPARE(dispatcher->connectionCount(form, QStringLiteral("AppConfig")), 1);
        QCOMPARE(dispatcher->connectionCount(w.configurationManager, QStringLiteral("ConfigIndexName")), 1);
        // The models hold the dispatcher's configuration from the start.
        QCOMPARE(w.histModel->rowCount(), 1);
        QCOMPARE(w.thresholdModel->rowCount(), 1);
        QCOMPARE(form->getConfig(), dispatcher->getAppConfigCache());
        QVERIFY(w.getDeviceStatusTableView() == nullptr);
        QVERIFY(!child<QWidget>(w, "mainToolBar")->isVisible());
        // The statistics widget follows its own dispatcher.
        DeviceIndexEnabledMap list;
        // The list goes only to the window's own device dispatcher, not to the configuration
        // dispatcher used above. A row for board 5 therefore proves that the statistics widget
        // listens to the former.
        list.insert(board(5), DeviceIndexEnabled(board(5), true));
        hovWindowDeviceDispatcher()->setDeviceList(list);
        QCOMPARE(statistics->rowOf(board(5)), 0);
        // Nothing streamed yet: the tab says when a unit streams (its stream settings, off by default).
        QVERIFY2(statistics->hintText().contains(QStringLiteral("\"Enable\"")), qPrintable(statistics->hintText()));
    }

    void oneWindowDispatcherPerProcess()
    {
        // The dispatcher is remembered across the end of one window and the start of the next.
        // Getting the same pointer back shows that it belongs to the process and not to a window,
        // so whoever holds it is not left with a dangling pointer.
        DeviceDispatcher *first = hovWindowDeviceDispatcher();
        {
            HovMainWindow w;
        }
        HovMainWindow w;
        QCOMPARE(hovWindowDeviceDispatcher(), first);
        QVERIFY(HovSignalRouter::instance()->mainWindow == &w);
    }

    void routerForgetsAGoneWindow()
    {
        {
            HovMainWindow w;
        }
        // The router lives longer than the window and hands its pointers to others. They must read
        // as null once the window is gone, because a stale address would pass a null check and
        // then crash.
        QVERIFY(!HovSignalRouter::instance()->mainWindow);
        QVERIFY(!HovSignalRouter::instance()->histModel);
        QVERIFY(!HovSignalRouter::instance()->readoutAppMainWindow());
    }

    void statusTableColumns()
    {
        HovMainWindow w;
        QTableWidget *t = table(w);
        // The 16 columns are four of the window's own (0 to 3), six for White Rabbit (4 to 9), two
        // more of its own (10 and 11) and four for DDR3 (12 to 15). The status tests use the same
        // offsets, so moving a block means changing them too.
        QCOMPARE(t->columnCount(), 16);
        const QMap<int, QString> own{{0, "Id"}, {1, "Serial"}, {2, "f/w"}, {3, "Temp"}, {10, "State"}, {11, "CE state"}};
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            QCOMPARE(t->horizontalHeaderItem(it.key())->text(), it.value());
        // The expected titles come from the shared helper, so this checks where the block sits and
        // in what order, while the wording stays the helper's business.
        const QStringList wr = WrStatusTableHelper::headers();
        for (int i = 0; i < 6; ++i)
            QCOMPARE(t->horizontalHeaderItem(4 + i)->text(), wr.at(i));
        const QStringList ddr3 = Ddr3StatusTableHelper::headers();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(t->horizontalHeaderItem(12 + i)->text(), ddr3.at(i));
        QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(t->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }

    void firstConfigurationAddsTheBoard()
    {
        HovMainWindow w;
        auto *group = child<QGroupBox>(w, "groupBoxStreamConfig");
        QVERIFY(!group->isEnabled()); // no board yet
        showOnly(w, appConfig({boardConfig(0x1234, 3)}));
        QCOMPARE(table(w)->rowCount(), 1);
        QCOMPARE(cell(w, 0, 0), QStringLiteral("HOV16VE"));
        QCOMPARE(cell(w, 0, 1), board(0x1234).getSerialStr());
        QCOMPARE(w.getDeviceIndexByRow(0), board(0x1234));
        // A row outside the table gives an empty index, so a caller need not check the range first
        // but must check that the index is valid.
        QCOMPARE(w.getDeviceIndexByRow(7), DeviceIndex());
        QCOMPARE(w.curDevice, board(0x1234));
        QCOMPARE(child<HovStreamCfgForm>(w, "streamCfgWidget")->getCurDevice(), board(0x1234));
        QVERIFY(group->isEnabled());
        // Both maps use the histogram number as key, and each histogram has one log plot and one
        // rate plot. Three histograms therefore make six widgets, three in each grid.
        QCOMPARE(w.logHistWidgets.size(), 3);
        QCOMPARE(w.plotHistWidgets.size(), 3);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutTimeHist")->count(), 3);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutSpillPlots")->count(), 3);
        QCOMPARE(w.plotHistWidgets.value(2)->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("time, s"));
        QCOMPARE(w.plotHistWidgets.value(2)->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Rate, Hz"));
        QCOMPARE(w.logHistWidgets.value(2)->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("hits"));

        // The same configuration again changes nothing.
        const QList<HovHistWidget *> before = w.findChildren<HovHistWidget *>();
        showOnly(w, w.config);
        // The lists hold pointers, so being equal means the very same widgets in the same order. A
        // rebuild with the same number of plots would pass a mere count but not this comparison.
        QCOMPARE(w.findChildren<HovHistWidget *>(), before);
        QCOMPARE(table(w)->rowCount(), 1);
    }

    void tenConfigurationChangesKeepThePlots()
    {
        // A board whose log and plot maps differ in size: each map is compared with its own count.
        HovMainWindow w;
        // Three histograms minus one log entry leave two log plots and three rate plots, five in
        // all. If both maps were compared with one shared count, one of them would always look
        // changed and the plots would be rebuilt on every configuration.
        ModularDeviceConfig cfg = boardConfig(1, 3);
        cfg.hovCoreConfig.hist.logConfigs.remove(2);
        showOnly(w, appConfig({cfg}));
        QCOMPARE(plotWidgetCount(w), 5);
        const QList<HovHistWidget *> before = w.findChildren<HovHistWidget *>();
        // Names, a threshold and a log type change, but no entry is added or removed. The index i
        // % 3 stays within 0 to 2 for that reason: indexing a map with a new key would insert it
        // and so change the count.
        for (int i = 0; i < 10; ++i) {
            cfg.hovCoreConfig.hist.plotConfigs[i % 3].name = QStringLiteral("name %1").arg(i);
            cfg.hovCoreConfig.thresholds[0] = i * 10;
            cfg.hovCoreConfig.hist.logConfigs[0].type = quint8(i % 2);
            w.setConfig(i + 2, appConfig({cfg}));
        }
        QCOMPARE(plotWidgetCount(w), 5);
        QCOMPARE(w.findChildren<HovHistWidget *>(), before);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutTimeHist")->count(), 2);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutSpillPlots")->count(), 3);

        // A new histogram count rebuilds them all, leaving no old widget behind.
        cfg.hovCoreConfig.hist.plotConfigs.insert(3, HovHistPlotConfig{});
        showOnly(w, appConfig({cfg}), 20);
        // Four rate plots and two log plots give 6. A total of 11 would mean that the five old
        // widgets were still alive beside the new ones.
        QCOMPARE(plotWidgetCount(w), 6);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutSpillPlots")->count(), 4);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutTimeHist")->count(), 2);
    }

    void logAxisTitlesFollowTheType()
    {
        HovMainWindow w;
        ModularDeviceConfig cfg = boardConfig(1, 2);
        // Type 0 is shown as the pulse interval and type 1 as the pulse width. Only histogram 1 is
        // changed here, so the two titles must differ.
        cfg.hovCoreConfig.hist.logConfigs[1].type = 1;
        showOnly(w, appConfig({cfg}));
        QCOMPARE(w.logHistWidgets.value(0)->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("pulse interval (period), us"));
        QCOMPARE(w.logHistWidgets.value(1)->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("pulse width, us"));
        cfg.hovCoreConfig.hist.logConfigs[0].type = 1;
        cfg.hovCoreConfig.hist.logConfigs[1].type = 0;
        // The number of histograms is unchanged, so the existing plots are kept and must be
        // retitled in place. Swapping both types catches a title that is set only when a plot is
        // created.
        w.setConfig(2, appConfig({cfg}));
        QCOMPARE(w.logHistWidgets.value(0)->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("pulse width, us"));
        QCOMPARE(w.logHistWidgets.value(1)->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("pulse interval (period), us"));
    }

    void currentBoardRules()
    {
        HovMainWindow w;
        // No board: nothing current, the stream group off.
        showOnly(w, appConfig({}));
        QVERIFY(!w.curDevice.isValid());
        QVERIFY(!child<QGroupBox>(w, "groupBoxStreamConfig")->isEnabled());

        // Two new boards: one row each, the last added is current.
        showOnly(w, appConfig({boardConfig(1, 2), boardConfig(2, 3)}));
        // Both boards have a row, but plots exist only for the current one. Board 2 has three
        // histograms, so there are 3 log and 3 rate plots; plots for both boards would make 10.
        QCOMPARE(table(w)->rowCount(), 2);
        QCOMPARE(w.curDevice, board(2));
        QCOMPARE(plotWidgetCount(w), 6);

        // Disabling the current board: its row and the plots go, and are made again for it.
        showOnly(w, appConfig({boardConfig(1, 2), boardConfig(2, 3, false)}));
        // A disabled board loses its row but stays current as long as the configuration holds it.
        // The row and the current board may therefore differ, and row 0 must not be taken for the
        // current board.
        QCOMPARE(table(w)->rowCount(), 1);
        QCOMPARE(w.getDeviceIndexByRow(0), board(1));
        QCOMPARE(w.curDevice, board(2)); // still in the configuration
        QCOMPARE(plotWidgetCount(w), 6);

        // Gone from the configuration: the first board of the map becomes current.
        showOnly(w, appConfig({boardConfig(1, 2)}));
        QCOMPARE(w.curDevice, board(1));
        QCOMPARE(child<HovStreamCfgForm>(w, "streamCfgWidget")->getCurDevice(), board(1));
        // Board 1 has two histograms, so 2 log and 2 rate plots replace the six of board 2. The
        // form must move to the new board as well, or the operator would edit the settings of a
        // board that is gone.
        QCOMPARE(plotWidgetCount(w), 4);
        QCOMPARE(child<QGridLayout>(w, "gridLayoutSpillPlots")->count(), 2);

        // Every board gone: the rows, the plots and the current board go.
        showOnly(w, appConfig({}));
        QCOMPARE(table(w)->rowCount(), 0);
        QCOMPARE(plotWidgetCount(w), 0);
        QVERIFY(!w.curDevice.isValid());
    }

    void connectionStatesAndColours()
    {
        HovMainWindow w;
        showOnly(w, appConfig({boardConfig(7, 1)}));
        w.deviceConnected(board(7), QStringLiteral("3.2 build 7"));
        // The item pointer is kept over the following updates, so the window has to change this
        // item and not put a new one in its place. A replaced item would be deleted by the table
        // and leave the pointer dangling.
        QTableWidgetItem *state = table(w)->item(0, 10);
        QCOMPARE(state->text(), QStringLiteral("Connected"));
        // In Qt 5 a font weight of 75 is bold.
        QCOMPARE(state->font().weight(), 75);
        QCOMPARE(state->background().color(), QColor(34, 139, 34));
        // The style is checked beside the colour, since a brush without a pattern paints nothing
        // even when its colour is right.
        QCOMPARE(state->background().style(), Qt::SolidPattern);
        QCOMPARE(state->foreground().color(), QColor(Qt::white));
        QCOMPARE(cell(w, 0, 2), QStringLiteral("3.2 build 7"));
        w.deviceDisconnected(board(7));
        QCOMPARE(state->text(), QStringLiteral("Disconnected"));
        QCOMPARE(state->background().color(), QColor(230, 57, 0));
        // A board without a row changes nothing.
        w.deviceConnected(board(8), QStringLiteral("x"));
        QCOMPARE(state->text(), QStringLiteral("Disconnected"));
    }

    void statusCells()
    {
        HovMainWindow w;
        showOnly(w, appConfig({boardConfig(7, 1)}));
        HovStatus status;
        status.index = board(7);
        status.connected = true;
        // The status blocks are optional. An empty block is assigned first, because writing
        // through an optional that holds nothing is undefined.
        status.wrStatus = WrStatus{};
        status.wrStatus->linkUp = true;
        status.wrStatus->locked = true;
        status.wrStatus->taiSeconds = 1700000000;
        Ddr3StreamFifoStatus ddr3;
        ddr3.usedWords = 10;
        ddr3.maxUsedWords = 20;
        ddr3.overflowCount = 1;
        status.ddr3StreamFifoStatus = ddr3;
        status.inputStatus = HovInputStatus{};
        status.inputStatus->ceInputs = {HovCeInputRecord{1}, HovCeInputRecord{1}, HovCeInputRecord{0}};
        w.statusUpdated(status);

        QCOMPARE(cell(w, 0, 10), QStringLiteral("Connected"));
        // A status also rewrites the name cell with the name it reports, where before it held the
        // name set when the row was added.
        QCOMPARE(cell(w, 0, 0), status.getDeviceName());
        QCOMPARE(cell(w, 0, 11), QStringLiteral("xVV"));
        QCOMPARE(cell(w, 0, 3), QString()); // Temp: header only
        const QStringList wr = WrStatusTableHelper::cellTexts(status.wrStatus);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(cell(w, 0, 4 + i), wr.at(i));
        const QStringList fifo = Ddr3StatusTableHelper::cellTexts(ddr3);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(cell(w, 0, 12 + i), fifo.at(i));
        // The status also reaches the framework's status dialog.
        w.deviceStatusDialog->setIndex(board(7));
        QVERIFY(w.deviceStatusDialog->treeWidget()->topLevelItemCount() > 0);

        // Without the input block the count-enable cell empties; without DDR3 its cells stay.
        status.inputStatus.reset();
        // The two blocks are treated differently when absent: the count-enable cell is cleared,
        // while the DDR3 cells keep the last values, here those of the first status. The
        // disconnected state is still applied in the same update.
        status.ddr3StreamFifoStatus.reset();
        status.connected = false;
        w.statusUpdated(status);
        QCOMPARE(cell(w, 0, 11), QString());
        QCOMPARE(cell(w, 0, 10), QStringLiteral("Disconnected"));
        QCOMPARE(cell(w, 0, 12), fifo.at(0));

        // Another board's status changes no row.
        HovStatus other;
        other.index = board(9);
        other.connected = true;
        w.statusUpdated(other);
        QCOMPARE(cell(w, 0, 10), QStringLiteral("Disconnected"));
    }

    void tableRowsOpenTheStatusDialog()
    {
        HovMainWindow w;
        showOnly(w, appConfig({boardConfig(0x42, 1)}));
        // The slots are called directly, so no mouse events are needed. Moving to another cell
        // only points the dialog at that row's board and must not open it; the double click below
        // does both.
        w.on_tableWidgetDevices_currentItemChanged(table(w)->item(0, 3), nullptr);
        QCOMPARE(w.deviceStatusDialog->index(), board(0x42));
        QVERIFY(!w.deviceStatusDialog->isVisible());
        // Clearing the index first makes sure that the next comparison sees the double click's own
        // work and not what the previous call left behind.
        w.deviceStatusDialog->setIndex(DeviceIndex());
        w.on_tableWidgetDevices_itemDoubleClicked(table(w)->item(0, 0));
        QCOMPARE(w.deviceStatusDialog->index(), board(0x42));
        QVERIFY(w.deviceStatusDialog->isVisible());
        // A null item must be tolerated. Nothing is compared afterwards; the check is that the
        // call returns.
        w.on_tableWidgetDevices_itemDoubleClicked(nullptr);
    }

    void visibleHistogramList()
    {
        HovMainWindow w;
        w.show();
        ModularDeviceConfig cfg = boardConfig(1, 4);
        showOnly(w, appConfig({cfg}));
        // The numbers run downwards and "All" comes last, so "All" is found at count() - 1
        // whatever the number of histograms.
        QCOMPARE(comboTexts(w), (QStringList{"3", "2", "1", "0", "All"}));
        QCOMPARE(combo(w)->currentText(), QStringLiteral("All"));
        auto *tabs = child<QTabWidget>(w, "tabWidgetGr");
        tabs->setCurrentIndex(1);

        // The spy starts after the list has been filled, so it counts the operator's choices and
        // any signal that a later refresh sends by mistake.
        QSignalSpy edits(&w, &HovMainWindow::configChanged);
        combo(w)->setCurrentIndex(combo(w)->findText(QStringLiteral("2")));
        QCOMPARE(QSettings().value(QStringLiteral("viewHist")).toInt(), 2);
        // With no stored choice value_or gives -1, which is no histogram number, so a missing
        // setting fails the comparison and cannot pass as histogram 0.
        QCOMPARE(getViewHist().value_or(-1), 2);
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.last().at(0).value<BaseDeviceAppConfig>(), w.config);
        for (int id = 0; id < 4; ++id) {
            // isHidden reads the plot's own flag. isVisible would also be false for a plot that is
            // merely on a tab not in front, and here the two kinds of plot are on different tabs.
            QCOMPARE(!w.plotHistWidgets.value(id)->isHidden(), id == 2);
            QCOMPARE(!w.logHistWidgets.value(id)->isHidden(), id == 2);
        }

        // "All": every enabled histogram; the log plot follows its plot's enable flag.
        cfg.hovCoreConfig.hist.plotConfigs[1].enabled = 0;
        // Histogram 1 is now disabled, but the stored choice is still 2, so the list must keep
        // showing "2" after the refresh and not fall back to "All".
        showOnly(w, appConfig({cfg}));
        QCOMPARE(combo(w)->currentText(), QStringLiteral("2")); // the stored choice stays
        combo(w)->setCurrentIndex(combo(w)->count() - 1);
        QVERIFY(!getViewHist());
        for (int id = 0; id < 4; ++id) {
            QCOMPARE(!w.plotHistWidgets.value(id)->isHidden(), id != 1);
            QCOMPARE(!w.logHistWidgets.value(id)->isHidden(), id != 1);
        }

        // A stored choice the list does not hold, or no number: "All".
        QSettings().setValue(QStringLiteral("viewHist"), 9);
        // The new name makes this configuration differ from the last one, so the window has a
        // change to apply and refreshes its list. Only then is the stored 9 compared with the
        // entries 0 to 3 and turned down.
        cfg.hovCoreConfig.hist.plotConfigs[0].name = QStringLiteral("x");
        showOnly(w, appConfig({cfg}));
        QCOMPARE(combo(w)->currentText(), QStringLiteral("All"));
        QSettings().setValue(QStringLiteral("viewHist"), QStringLiteral("two"));
        QVERIFY(!getViewHist());

        // Two histograms: the list is rebuilt.
        showOnly(w, appConfig({boardConfig(1, 2)}));
        QCOMPARE(comboTexts(w), (QStringList{"1", "0", "All"}));
        // The two signals are the choices of "2" and "All" above. Three configurations have
        // refreshed the list since the spy began; a signal from any of them would send the
        // configuration out again without the operator having changed anything.
        QCOMPARE(edits.count(), 2); // refreshing the list emitted nothing
    }

    void optionsMenuAndDialogs()
    {
        HovMainWindow w;
        QMenu *options = child<QMenu>(w, "menuOptions");
        QStringList texts;
        for (QAction *action : options->actions())
            texts << action->text();
        // This comparison also guards the fixed positions used below: if an entry is added or
        // moved, the test stops here and does not trigger the wrong action.
        QCOMPARE(texts, (QStringList{"Threshold dialog", "Logarithm integral...", "Histograms ...", "Show stream pkt. timeout"}));
        options->actions().at(0)->trigger();
        // The check can follow the trigger directly because the dialogs open without blocking. One
        // that ran its own event loop would hold the test at the line above.
        QVERIFY(w.thresholdDialog->isVisible());
        options->actions().at(1)->trigger();
        QVERIFY(w.logIntDialog->isVisible());
        options->actions().at(2)->trigger();
        QVERIFY(w.histDialog->isVisible());
        QCOMPARE(child<QAction>(w, "actionThreshold_dialog")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
        QCOMPARE(child<QAction>(w, "actionHist")->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));

        // "Show stream pkt. timeout" shows the form's time-out row.
        w.show();
        auto *timeout = child<QSpinBox>(w, "spinBoxPktTimeout");
        QVERIFY(!timeout->isVisibleTo(&w));
        options->actions().at(3)->setChecked(true);
        QVERIFY(timeout->isVisibleTo(&w));
    }

    void histogramsAndLogIntegrals()
    {
        HovMainWindow w;
        showOnly(w, appConfig({boardConfig(1, 2)}));
        QSignalSpy sums(&w, &HovMainWindow::logIntStatusUpdated);
        HovDevHists hists;
        HovHist h0;
        // The two lists feed different plots: "time" goes to the log plot and "plot" to the rate
        // plot. Their lengths, 2 and 3, differ so that a mix-up shows in the point counts.
        h0.time = {HovHistPoint{0.5, 3}, HovHistPoint{2.0, 5}};
        h0.plot = {HovHistPoint{0.0, 10}, HovHistPoint{0.001, 20}, HovHistPoint{0.002, 30}};
        hists.insert(0, h0);
        hists.insert(7, h0); // no widget for it
        w.histUpdated(board(1), hists);
        QCOMPARE(w.logHistWidgets.value(0)->waveformData().value(0).points.size(), 2);
        QCOMPARE(w.plotHistWidgets.value(0)->waveformData().value(0).points.size(), 3);
        QVERIFY(w.plotHistWidgets.value(1)->waveformData().isEmpty());
        // The signal is sent for every histogram update, even with summing off, and then carries
        // an empty status. A receiver must read that as no sums.
        QCOMPARE(sums.count(), 1);
        QVERIFY(sums.last().at(1).value<HovLogIntegralStatus>().isEmpty()); // summing off

        // The dialog's markers reach the log plots; the sums reach the dialog's table.
        w.logIntDialog->setLogIntConfig(HovLogIntegralConfig{true, {1000}});
        w.logIntDialog->sendConfig();
        w.histUpdated(board(1), hists);
        const HovLogIntegralStatus status = sums.last().at(1).value<HovLogIntegralStatus>();
        // The points at 0.5 and 2.0 lie on either side of marker 1000, so the sums are 3 and 5.
        // The marker is thus scaled to the axis before comparing; taken as it stands, it would lie
        // above both points and give 8 and 0.
        QCOMPARE(status.value(0), (QVector<quint64>{3, 5}));
        QCOMPARE(sums.last().at(0).value<DeviceIndex>(), board(1));
        HovLogIntegralModel *model = w.logIntDialog->getModel();
        QCOMPARE(model->rowCount(), 1);
        // One marker makes two intervals, so column 0 is the name, 1 and 2 are the intervals and 3
        // is the total, 3 + 5 = 8. The histogram is a child row under its board's row.
        QCOMPARE(model->index(0, 3, model->index(0, 0)).data().toString(), QStringLiteral("8"));
        // Plots made later start with the dialog's configuration.
        showOnly(w, appConfig({boardConfig(1, 3)}));
        // Going from two to three histograms creates new plots after the markers were sent. Nobody
        // sends them again, so the window must hand the dialog's configuration to each plot it
        // builds.
        QVERIFY(w.logHistWidgets.value(2)->isLogIntEnabled());
        QCOMPARE(w.logHistWidgets.value(2)->getLogIntMarkers(), (QVector<qint32>{1000}));
    }

    void plotsAreBuiltWhenTheirTabIsShown()
    {
        // Building every plot at start-up delays the window: a tab's plots wait until it is shown,
        // while the integrals and the latest histograms do not wait for them.
        HovMainWindow w;
        w.show();
        auto *tabs = child<QTabWidget>(w, "tabWidgetGr");
        // Tab 0 holds neither kind of plot. The configuration is then set directly and not through
        // showOnly, which would visit the plot tabs and build everything at once.
        tabs->setCurrentIndex(0);
        ModularDeviceConfig cfg = boardConfig(1, 2);
        cfg.hovCoreConfig.hist.logConfigs[1].type = 1;
        cfg.hovCoreConfig.hist.plotConfigs[1].name = QStringLiteral("beam");
        w.setConfig(1, appConfig({cfg}));
        QCOMPARE(plotWidgetCount(w), 0);
        // The maps list the histogram numbers before any plot exists, so having a key does not
        // mean having a widget. Code that takes a value from them must allow for null, as the
        // checks further down do.
        QCOMPARE(w.logHistWidgets.keys(), (QList<int>{0, 1}));
        QCOMPARE(w.plotHistWidgets.keys(), (QList<int>{0, 1}));

        w.logIntDialog->setLogIntConfig(HovLogIntegralConfig{true, {1000}});
        w.logIntDialog->sendConfig();
        QSignalSpy sums(&w, &HovMainWindow::logIntStatusUpdated);
        HovDevHists hists;
        HovHist h;
        h.time = {HovHistPoint{0.5, 3}, HovHistPoint{2.0, 5}};
        h.plot = {HovHistPoint{0.0, 10}, HovHistPoint{0.001, 20}};
        hists.insert(1, h);
        w.histUpdated(board(1), hists);
        // The sums come out right with no plot in existence, so they must be worked out from the
        // histogram data and the dialog's markers and not by asking a log plot.
        QCOMPARE(sums.last().at(1).value<HovLogIntegralStatus>().value(1), (QVector<quint64>{3, 5}));

        tabs->setCurrentWidget(child<QWidget>(w, "tabLogHists"));
        QCOMPARE(child<QGridLayout>(w, "gridLayoutTimeHist")->count(), 2);
        // Only the tab being shown is built; the other grid stays empty until its own turn.
        QCOMPARE(child<QGridLayout>(w, "gridLayoutSpillPlots")->count(), 0);
        HovHistWidget *log = w.logHistWidgets.value(1);
        QVERIFY(log);
        QCOMPARE(log->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("pulse width, us"));
        QCOMPARE(log->getLogIntMarkers(), (QVector<qint32>{1000}));
        // The histogram arrived before this plot existed. Its two points show that the window
        // keeps the latest data and gives it to a plot when building it, so the operator does not
        // see an empty plot until the next update.
        QCOMPARE(log->waveformData().value(0).points.size(), 2);
        QVERIFY(!log->isHidden());

        tabs->setCurrentWidget(child<QWidget>(w, "tabSpillPlots"));
        HovHistWidget *plot = w.plotHistWidgets.value(1);
        QVERIFY(plot);
        QCOMPARE(plot->title().text(), getHovHistDisplayName(cfg.hovCoreConfig.hist, 1));
        QCOMPARE(plot->waveformData().value(0).points.size(), 2);
        // No data ever came for histogram 0, so its plot starts empty and does not borrow the data
        // of histogram 1.
        QVERIFY(w.plotHistWidgets.value(0)->waveformData().isEmpty());
        QCOMPARE(plotWidgetCount(w), 4);
        tabs->setCurrentIndex(0);
        QCOMPARE(plotWidgetCount(w), 4); // built once
    }

    void settingsSurviveARestart()
    {
        QSize size;
        {
            HovMainWindow w;
            w.resize(900, 700);
            w.show();
            // The size is read only after the window is really on screen, since the window system
            // may still adjust it while showing.
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            child<QAction>(w, "actionShow_stream_pkt_timeout")->setChecked(true);
            child<QTabWidget>(w, "tabWidgetGr")->setCurrentIndex(2);
            // The markers are given out of order on purpose: after the restart the applied
            // configuration must read {1000, 5000}.
            w.logIntDialog->setLogIntConfig(HovLogIntegralConfig{true, {5000, 1000}});
            size = w.size();
            w.close(); // saves
        }
        {
            QSettings s;
            for (const char *key : {"MainWindow/geometry", "MainWindow/windowState", "MainWindow/showStreamPktTimeout",
                                    "MainWindow/tabIndex", "HovLogIntegral/en", "HovLogIntegral/markers"})
                QVERIFY2(s.contains(QLatin1String(key)), key);
            QCOMPARE(s.value(QStringLiteral("MainWindow/tabIndex")).toInt(), 2);
        }
        HovMainWindow w;
        showOnly(w, appConfig({boardConfig(1, 2)})); // plots made before the settings are read
        // Loading must configure the plots without the dialog announcing a change. The spy is set
        // up just before the load and must stay at 0, as reading back stored values is not an
        // edit.
        QSignalSpy configs(w.logIntDialog, &HovLogIntegralDialog::logIntConfigChanged);
        w.loadSettings();
        QVERIFY(w.logHistWidgets.value(1)->isLogIntEnabled());
        QCOMPARE(w.logHistWidgets.value(1)->getLogIntMarkers(), (QVector<qint32>{1000, 5000}));
        QVERIFY(child<QAction>(w, "actionShow_stream_pkt_timeout")->isChecked());
        QCOMPARE(child<QTabWidget>(w, "tabWidgetGr")->currentIndex(), 2);
        QCOMPARE(w.logIntDialog->getFixedConfig(), (HovLogIntegralConfig{true, {1000, 5000}}));
        // Two markers make three intervals; with the name and the total that is five columns.
        QCOMPARE(w.logIntDialog->getModel()->columnCount(), 5);
        QCOMPARE(w.size(), size);
        QCOMPARE(configs.count(), 0);
    }

    // Each row compares three forms of the same markers. The file keeps them exactly as typed,
    // while the applied list drops zeros, sorts and removes repeats: 500, 20, 500 is stored
    // unchanged but applied as {20, 500}.
    void logIntegralAsTypedSurvivesARestart_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVector<qint32>>("applied");
        QTest::newRow("a zero among others") << true << QStringList{"0", "100", "1000"} << "0, 100, 1000"
                                             << QVector<qint32>{100, 1000};
        QTest::newRow("zeros only, off") << false << QStringList{"0", "0"} << "0, 0" << QVector<qint32>{};
        QTest::newRow("out of order, repeated") << true << QStringList{"500", "20", "500"} << "500, 20, 500"
                                                << QVector<qint32>{20, 500};
    }

    void logIntegralAsTypedSurvivesARestart()
    {
        QFETCH(bool, enabled);
        QFETCH(QStringList, typed);
        QFETCH(QString, stored);
        QFETCH(QVector<qint32>, applied);
        QString fileName;
        {
            HovMainWindow w;
            w.show();
            HovLogIntegralDialog *dialog = w.logIntDialog;
            child<QAction>(w, "actionLogIntegral")->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            child<QCheckBox>(*dialog, "checkBoxEn")->setChecked(enabled);
            // The number of markers comes first, because it decides how many editors the row has.
            // They are therefore looked up only after Enter has committed it.
            typeAndEnter(child<QSpinBox>(*dialog, "spinBoxCnt"), QString::number(typed.size()));
            QVERIFY2(dialog->isVisible(), "Enter in \"Markers\" closed the dialog");
            const QList<QSpinBox *> editors = markerEditors(dialog);
            QCOMPARE(editors.size(), typed.size());
            // A zero is not typed but left as the new editor has it. The comparison of the shown
            // and the typed values after the restart confirms that such an editor really holds 0.
            for (int i = 0; i < typed.size(); ++i)
                if (typed.at(i) != QStringLiteral("0"))
                    typeAndEnter(editors.at(i), typed.at(i));
            QVERIFY2(dialog->isVisible(), "Enter in a marker closed the dialog");
            QCOMPARE(dialog->getFixedConfig(), (HovLogIntegralConfig{enabled, applied}));
            w.close(); // saves
            // The name is taken from a default QSettings object, so it points at the same file in
            // the temporary directory that the window has just written.
            fileName = QSettings().fileName();
        }
        // The settings file holds the markers as typed.
        QFile file(fileName);
        // The raw file is read because QSettings would hide how a value was written. "@Invalid()"
        // is what it writes for a value without contents, and it must not appear in place of the
        // markers.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("markers=") + stored), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("@Invalid()")), qPrintable(text));

        HovMainWindow w;
        w.loadSettings();
        HovLogIntegralDialog *dialog = w.logIntDialog;
        QCOMPARE(child<QCheckBox>(*dialog, "checkBoxEn")->isChecked(), enabled);
        QCOMPARE(child<QSpinBox>(*dialog, "spinBoxCnt")->value(), typed.size());
        QStringList shown;
        for (QSpinBox *editor : markerEditors(dialog))
            shown << QString::number(editor->value());
        QCOMPARE(shown, typed);
        // The cleaned list is checked again after the restart, because the editors now hold the
        // raw values, zeros included. With {100, 1000} applied the table has 2 + 3 = 5 columns,
        // and with nothing applied it has 3: the name, one interval and the total.
        QCOMPARE(dialog->getFixedConfig(), (HovLogIntegralConfig{enabled, applied}));
        // The table's intervals are the cleaned markers: Name, one per interval, Total.
        QCOMPARE(dialog->getModel()->columnCount(), applied.size() + 3);
    }

    void logIntegralGroupRemovedWhenUnused()
    {
        {
            HovMainWindow w;
            // Summing is off but a marker is set, so the group is still worth saving: the operator
            // finds the marker again when switching it on.
            w.logIntDialog->setLogIntConfig(HovLogIntegralConfig{false, {2000}});
            w.saveSettings();
        }
        QCOMPARE(QSettings().value(QStringLiteral("HovLogIntegral/markers")).toStringList(), QStringList{"2000"});
        {
            HovMainWindow w;
            // An INI file does not mark a single value as a list, so it comes back as a plain
            // string. The reader has to turn it into a list of one, or the only marker would be
            // lost.
            w.loadSettings(); // a list of one marker reads back
            QCOMPARE(w.logIntDialog->getFixedConfig(), (HovLogIntegralConfig{false, {2000}}));
            w.logIntDialog->setLogIntConfig(HovLogIntegralConfig{false, {}});
            w.saveSettings();
        }
        QSettings s;
        // With summing off and no markers there is nothing to remember, so saving must remove the
        // group written earlier and not just skip it. The window's own group has to survive that
        // removal.
        QVERIFY(!s.childGroups().contains(QStringLiteral("HovLogIntegral")));
        QVERIFY(s.childGroups().contains(QStringLiteral("MainWindow")));
    }

    void badStoredSettings()
    {
        {
            QSettings s;
            s.setValue(QStringLiteral("MainWindow/geometry"), QByteArray("garbage"));
            // Text that is not a number converts to 0, so the window opens on the first tab.
            s.setValue(QStringLiteral("MainWindow/tabIndex"), QStringLiteral("nine"));
            s.setValue(QStringLiteral("HovLogIntegral/en"), true);
            s.setValue(QStringLiteral("HovLogIntegral/markers"), QStringList{"10", "x", "30"});
        }
        HovMainWindow w;
        w.loadSettings();
        QCOMPARE(child<QTabWidget>(w, "tabWidgetGr")->currentIndex(), 0);
        // A bad marker is dropped by itself: "10", "x", "30" gives {10, 30}. The rest of the list
        // and the enable flag stay in force.
        QCOMPARE(w.logIntDialog->getFixedConfig(), (HovLogIntegralConfig{true, {10, 30}}));
    }
};

// Widgets need a QApplication, which this macro creates before running the tests. The moc file has
// to be included after it because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(tst_HovMainWindow)
#include "tst_HovMainWindow.moc"
