/*
 * Ties the counter program's status table, plots and dialogs to the board configuration and to
 * what the boards report. A new configuration enters through setConfig, which matches the table
 * rows to the enabled boards, settles the current board and registers its histograms; status and
 * histogram updates then fill rows and plots. The plot maps hold null for a plot whose tab has not
 * been opened, so code that walks them has to test the pointer. Rows are found by parsing the
 * serial text they show, not by a stored index. The chosen histogram lives in QSettings instead of
 * a member and is read again at each visibility pass.
 */
#include "HovMainWindow.h"

#include "HovHistDialog.h"
#include "HovHistModel.h"
#include "HovHistWidget.h"
#include "HovLogIntegralDialog.h"
#include "HovSignalRouter.h"
#include "HovThresholdDialog.h"
#include "HovThresholdModel.h"
#include "config/HovConfigDispatcher.h"
#include "ui_HovMainWindow.h"

#include <lib-common/RecursiveWidgetSignalBlocker.h>
#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/gui/common/widthForAllColumns.h>
#include <qem-daq/gui/models/Ddr3StatusTableHelper.h>
#include <qem-daq/gui/dialogs/DeviceStatusDialog.h>
#include <qem-daq/gui/models/WrStatusTableHelper.h>

#include <QAction>
#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QScopedPointer>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <mutex>

namespace {

// The serial text of a row carries no device kind, so an index read back from the table gets this
// one; a board of another kind would not be matched by rowOf.
constexpr DeviceId Hov16veKind = 0xD8;

const QString ViewHistKey = QStringLiteral("viewHist");

QScopedPointer<DeviceDispatcher> windowDeviceDispatcherHolder;
// Makes concurrent first calls build one dispatcher: a second caller waits until the first has
// finished.
std::once_flag windowDeviceDispatcherOnce;

// Returns a reference into config, so config must outlive the result. A board without an entry of
// its own gets the common configuration, which lets setConfig ask before any board is current.
const ModularDeviceConfig &boardOrCommon(const BaseDeviceAppConfig &config, const DeviceIndex &index)
{
    const auto it = config.deviceConfigs.constFind(index);
    return it != config.deviceConfigs.constEnd() ? it.value() : config.commonConfig;
}

// Type 1 is the pulse width; any other value is titled as the period.
QString logXAxisTitle(quint8 type)
{
    return type == 1 ? QStringLiteral("pulse width, us") : QStringLiteral("pulse interval (period), us");
}

} // namespace

DeviceIndex hovDeviceIndexFromSerialText(const QString &text)
{
    // The dashes go before parsing: "00-1F" becomes "001F", serial 31. Empty text or a number
    // beyond 64 bits fails the conversion and gives {0, 0}.
    QString digits = text;
    digits.remove(QLatin1Char('-'));
    bool ok = false;
    const quint64 serial = digits.toULongLong(&ok, 16);
    if (!ok)
        return DeviceIndex{0, 0};
    return DeviceIndex{Hov16veKind, serial};
}

QString hovCeStateText(const QVector<bool> &states)
{
    // Walks from the last input down to input 0, so {true, false, false} reads "xxV". An empty
    // vector gives empty text.
    QString text;
    for (int i = states.size() - 1; i >= 0; --i)
        text.append(states.at(i) ? QLatin1Char('V') : QLatin1Char('x'));
    return text;
}

std::optional<int> getViewHist()
{
    // The "All" entry has no item data, so an invalid variant is stored for it and reads back as
    // no choice. A stored value that is not a number counts as no choice too.
    const QVariant value = QSettings().value(ViewHistKey);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const int id = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

DeviceDispatcher *hovWindowDeviceDispatcher()
{
    std::call_once(windowDeviceDispatcherOnce, [] { windowDeviceDispatcherHolder.reset(new DeviceDispatcher); });
    return windowDeviceDispatcherHolder.data();
}

HovMainWindow::HovMainWindow(QWidget *parent) : ReadoutAppMainWindow(parent), ui(new Ui_HovMainWindow)
{
    // Queued connections can carry these types only once they are registered under the names used
    // in the signals.
    qRegisterMetaType<HovCycleStatus>("HovCycleStatus");
    qRegisterMetaType<HovLogIntegralStatus>("HovLogIntegralStatus");
    qRegisterMetaType<HovLogIntegralConfig>("HovLogIntegralConfig");

    // addMenuOptionsActions connects its action to logIntDialog, so the dialog must exist before
    // the Options menu is filled.
    histModel = new HovHistModel(this);
    thresholdModel = new HovThresholdModel(this);
    thresholdDialog = new HovThresholdDialog(this);
    histDialog = new HovHistDialog(this);
    logIntDialog = new HovLogIntegralDialog(this);
    curDevice = DeviceIndex{0, 0};

    // Besides creating the widgets, setupUi connects the on_object_signal slots by name; renaming
    // such a slot or its widget in the form unties them without a compile error.
    ui->setupUi(this);
    // The status bar is the framework window's own (its labels live in it); the form brings none.
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    setupMenu(ui->menuFile, ui->menuHelp, ui->menuOptions, ui->menuTools);
    initGui();

    histDialog->setModel(histModel);
    thresholdDialog->setModel(thresholdModel);

    hovWindowDeviceDispatcher()->subscribeDevices(ui->dravnetStatisticWidget);

    HovConfigDispatcher *dispatcher = HovConfigDispatcher::instance();
    dispatcher->subscribeConfig(thresholdDialog);
    dispatcher->subscribeConfig(ui->streamCfgWidget);
    dispatcher->subscribeCS(configurationManager);

    // Each router pointer set here is cleared in the destructor; a new one has to be added in both
    // places.
    HovSignalRouter *router = HovSignalRouter::instance();
    router->mainWindow = this;
    router->setReadoutAppMainWindow(this);
    router->histModel = histModel;
    router->thresholdModel = thresholdModel;
    router->statisticWidget = ui->dravnetStatisticWidget;
    router->histDialog = histDialog;

    connect(ui->pushButtonFind, &QPushButton::clicked, this, &PnpBaseMainWindow::actionDiscoverDialog);
    connect(ui->actionShow_stream_pkt_timeout, &QAction::toggled, ui->streamCfgWidget,
            &HovStreamCfgForm::showTimeoutControl);
    connect(this, &HovMainWindow::logIntStatusUpdated, logIntDialog, &HovLogIntegralDialog::logIntStatusUpdated);
    // Switching tabs is what builds the plots that createPlots registered as null.
    connect(ui->tabWidgetGr, &QTabWidget::currentChanged, this, &HovMainWindow::buildShownPlots);
}

HovMainWindow::~HovMainWindow()
{
    // The router outlives the window: it must not hand the window's objects to boards made later.
    HovSignalRouter *router = HovSignalRouter::instance();
    // If another window has registered itself since, the router's pointers are that window's and
    // stay as they are.
    if (router->mainWindow == this) {
        router->mainWindow = nullptr;
        router->setReadoutAppMainWindow(nullptr);
        router->histModel = nullptr;
        router->thresholdModel = nullptr;
        router->statisticWidget = nullptr;
        router->histDialog = nullptr;
    }
    // Frees only the struct of widget pointers; the widgets themselves are children of the window
    // and go with it afterwards.
    delete ui;
}

void HovMainWindow::initGui()
{
    // Adding the first combo entry moves the current index from -1 to 0. Unblocked, that would run
    // on_comboBoxVisibleHist_currentIndexChanged and overwrite the stored histogram choice with
    // "All".
    const RecursiveWidgetSignalBlocker blocker(this);
    ui->mainToolBar->hide();
    // No board is current yet: the stream group is off until one is.
    ui->groupBoxStreamConfig->setEnabled(false);
    // The counter units stream only while their stream block is on, runs or not.
    ui->dravnetStatisticWidget->setIdleHint(
        tr("No stream data yet: a unit sends its data stream only while \"Enable\" is checked in its "
           "\"Stream\" settings (tab \"Config\"); it is off by default."));
    ui->comboBoxVisibleHist->addItem(tr("All"));
    ui->treeViewHist->setModel(histModel);
    ui->treeViewThreshold->setModel(thresholdModel);

    // A model reset collapses the tree, so expansion and column widths are redone after each one.
    // setModel has already connected the view's own reset handling, which therefore runs before
    // this. The view is the context object, so the connection ends with it.
    const auto refreshOnReset = [](QTreeView *view, QAbstractItemModel *model) {
        connect(
            model, &QAbstractItemModel::modelReset, view,
            [view, model] {
                // Expanded first: the rows under a board count for the widths.
                view->expandAll();
                for (int column = 0; column < model->columnCount(QModelIndex()); ++column)
                    view->resizeColumnToContents(column);
            },
            Qt::DirectConnection);
    };
    refreshOnReset(ui->treeViewHist, histModel);
    refreshOnReset(ui->treeViewThreshold, thresholdModel);

    QTableWidget *table = ui->tableWidgetDevices;
    table->setColumnCount(StatusColumnCount);
    const auto setHeader = [table](int column, const QString &text) {
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
    };
    setHeader(IdColumn, tr("Id"));
    setHeader(SerialColumn, tr("Serial"));
    setHeader(FwColumn, tr("f/w"));
    setHeader(TempColumn, tr("Temp"));
    // WrColumn is 4 and StateColumn 10, which reserves columns 4 to 9 for this helper; Ddr3Column
    // 12 likewise leaves 12 to 15 of the 16 columns for the DDR3 one.
    WrStatusTableHelper::setHeaderWrStatus(table, WrColumn);
    setHeader(StateColumn, tr("State"));
    setHeader(CeStateColumn, tr("CE state"));
    Ddr3StatusTableHelper::setHeaders(table, Ddr3Column);
    table->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    adjustTableSize(table);
}

void HovMainWindow::addMenuOptionsActions()
{
    // The base class adds its actions first, so the position chosen below is counted among them.
    ReadoutAppMainWindow::addMenuOptionsActions();
    QMenu *menu = optionsMenu();
    if (!menu)
        return;
    auto *action = new QAction(tr("Logarithm integral..."), menu);
    action->setObjectName(QStringLiteral("actionLogIntegral"));
    connect(action, &QAction::triggered, logIntDialog, &QWidget::show);
    // Inserting before the action at position 1 makes the new entry second in the menu. With fewer
    // than two actions there is nothing to insert before, and it goes at the end.
    const QList<QAction *> actions = menu->actions();
    if (actions.size() >= 2)
        menu->insertAction(actions.at(1), action);
    else
        menu->addAction(action);
}

DeviceStatusTableView *HovMainWindow::getDeviceStatusTableView()
{
    // The status rows live in this window's own tableWidgetDevices, so there is no framework view
    // to hand out.
    return nullptr;
}

DeviceIndex HovMainWindow::getDeviceIndexByRow(int row) const
{
    // item() is null for a row outside the table, -1 included, and for a cell never filled; both
    // give {0, 0}.
    const QTableWidgetItem *item = ui->tableWidgetDevices->item(row, SerialColumn);
    if (!item)
        return DeviceIndex{0, 0};
    return hovDeviceIndexFromSerialText(item->data(Qt::DisplayRole).toString());
}

int HovMainWindow::rowOf(const DeviceIndex &index) const
{
    // Parses the serial text of one row after another until the whole index, kind and serial,
    // matches. Callers treat -1 as a board without a row and leave the table alone.
    for (int row = 0; row < ui->tableWidgetDevices->rowCount(); ++row)
        if (getDeviceIndexByRow(row) == index)
            return row;
    return -1;
}

void HovMainWindow::adjustTableSize(QTableWidget *table)
{
    // Cells change after the headers were sized: fit the columns to what they show now.
    table->resizeColumnsToContents();
    // The size is the header plus 5 spare pixels plus what is visible: a 20 pixel header with
    // columns of 40 and 60 gives 125. Hidden rows and columns add nothing.
    int width = table->verticalHeader()->width() + 5;
    for (int column = 0; column < table->columnCount(); ++column)
        if (!table->isColumnHidden(column))
            width += table->columnWidth(column);
    int height = table->horizontalHeader()->height() + 5;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            height += table->rowHeight(row);
    holdAllColumns(table, width, height);
    table->resize(table->minimumSize());
}

void HovMainWindow::setCurDevice(const DeviceIndex &index)
{
    // The window and the stream form each keep the current board, so a change goes through here;
    // setting curDevice alone would leave the form on the previous one.
    curDevice = index;
    ui->streamCfgWidget->setCurDevice(index);
}

void HovMainWindow::deletePlots()
{
    // Deleting a widget also takes it out of its grid layout, and deleting a null entry does
    // nothing.
    for (HovHistWidget *widget : qAsConst(logHistWidgets))
        delete widget;
    for (HovHistWidget *widget : qAsConst(plotHistWidgets))
        delete widget;
    logHistWidgets.clear();
    plotHistWidgets.clear();
    // The kept histograms are keyed by histogram id alone, not by board, so leaving them would
    // draw the earlier board's counts in the next board's plots.
    lastHists.clear();
}

void HovMainWindow::createPlots(const ModularDeviceConfig &board)
{
    // Plots of an earlier board or histogram count go first, so none is left behind in the grids.
    deletePlots();
    // A plot costs milliseconds to build (its axes measure their labels): each tab's are built when
    // the tab is first shown, the maps holding their ids until then.
    const HovHistConfig &hist = board.hovCoreConfig.hist;
    // A key with a null widget means the histogram is known but not built yet. setConfig compares
    // the number of keys with the configuration, so the keys are needed even while no plot exists.
    for (auto it = hist.logConfigs.cbegin(); it != hist.logConfigs.cend(); ++it)
        logHistWidgets.insert(it.key(), nullptr);
    for (auto it = hist.plotConfigs.cbegin(); it != hist.plotConfigs.cend(); ++it)
        plotHistWidgets.insert(it.key(), nullptr);
    // The tab already on show sends no change signal, so its plots are built right away.
    buildShownPlots();
}

void HovMainWindow::buildShownPlots()
{
    // Reached from tab changes as well, which can come before any board is configured.
    if (!curDevice.isValid() || !config.deviceConfigs.contains(curDevice))
        return;
    const QWidget *tab = ui->tabWidgetGr->currentWidget();
    const bool logShown = tab == ui->tabLogHists;
    const bool plotShown = tab == ui->tabSpillPlots;
    if (!logShown && !plotShown)
        return;
    const ModularDeviceConfig board = config.deviceConfigs.value(curDevice);
    const HovHistConfig &hist = board.hovCoreConfig.hist;
    const ConfigKey key = configKey;
    bool built = false;
    if (logShown) {
        const HovLogIntegralConfig logInt = logIntDialog->getFixedConfig();
        for (auto it = logHistWidgets.begin(); it != logHistWidgets.end(); ++it) {
            // Plots already built are kept, so returning to a tab costs nothing and the method can
            // be called repeatedly.
            if (it.value())
                continue;
            const int id = it.key();
            auto *widget = new HovHistWidget(id, true, this);
            connect(logIntDialog, &HovLogIntegralDialog::logIntConfigChanged, widget, &HovHistWidget::setLogIntConfig);
            // The signal connected above brings later changes only; the settings in force now have
            // to be handed over directly.
            widget->setLogIntConfig(logInt);
            widget->setDeviceConfig(key, board);
            widget->setXAxisTitle(logXAxisTitle(hist.logConfigs.value(id).type));
            widget->setYAxisTitle(QStringLiteral("hits"));
            // Shows the last received counts at once, where the plot would otherwise wait for the
            // next update.
            if (lastHists.contains(id))
                widget->updateHistogram(lastHists.value(id).time);
            it.value() = widget;
            // Four plots to a row: id 6 goes to row 1, column 2.
            ui->gridLayoutTimeHist->addWidget(widget, id / 4, id % 4);
            built = true;
        }
    }
    if (plotShown) {
        for (auto it = plotHistWidgets.begin(); it != plotHistWidgets.end(); ++it) {
            if (it.value())
                continue;
            const int id = it.key();
            auto *widget = new HovHistWidget(id, false, this);
            widget->setDeviceConfig(key, board);
            widget->setXAxisTitle(QStringLiteral("time, s"));
            widget->setYAxisTitle(QStringLiteral("Rate, Hz"));
            if (lastHists.contains(id))
                widget->updateHistogram(lastHists.value(id).plot);
            it.value() = widget;
            ui->gridLayoutSpillPlots->addWidget(widget, id / 4, id % 4);
            built = true;
        }
    }
    // A new widget knows nothing of the chosen histogram or of disabled plots, so visibility is
    // applied again once something was added.
    if (built)
        updateVisiblePlots();
}

void HovMainWindow::setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig == config)
        return;
    // The old settings and board set are taken before the base class call, because config is read
    // as the new configuration after it.
    const QMap<int, HovHistLogConfig> oldLog = boardOrCommon(config, curDevice).hovCoreConfig.hist.logConfigs;
    const QSet<DeviceIndex> oldSet = config.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> newSet = newConfig.getDeviceIndexEnabledMap().getEnabled();

    ReadoutAppMainWindow::setConfig(key, newConfig);

    QTableWidget *table = ui->tableWidgetDevices;
    for (const DeviceIndex &gone : oldSet - newSet) {
        const int row = rowOf(gone);
        if (row < 0)
            continue;
        table->removeRow(row);
        adjustTableSize(table);
        // The plots go whichever board left. The maps are then empty, so the size check further
        // down builds them again for the current board if it has histograms.
        deletePlots();
    }
    QList<DeviceIndex> added = (newSet - oldSet).values();
    // QSet has no defined order. Sorting fixes the order of new rows and, as each added board
    // becomes current in turn, decides that the last one stays current.
    std::sort(added.begin(), added.end());
    for (const DeviceIndex &board : qAsConst(added)) {
        if (rowOf(board) >= 0)
            continue;
        setCurDevice(board);
        const int row = table->rowCount();
        table->insertRow(row);
        // statusUpdated and deviceConnected skip a cell that has no item, so every cell of the new
        // row gets an empty one here.
        for (int column = 0; column < StatusColumnCount; ++column)
            table->setItem(row, column, new QTableWidgetItem);
        adjustTableSize(table);
        table->item(row, IdColumn)->setText(board.getDeviceIdName());
        // rowOf parses this text back into the board's index, so it has to remain a hexadecimal
        // serial with nothing but dashes added.
        table->item(row, SerialColumn)->setText(board.getSerialStr());
    }

    // When the current board has left the configuration, the first remaining one takes over, or
    // {0, 0} if none is left.
    if (!curDevice.isValid() || !config.deviceConfigs.contains(curDevice))
        setCurDevice(config.deviceConfigs.isEmpty() ? DeviceIndex{0, 0} : config.deviceConfigs.firstKey());

    const bool current = curDevice.isValid() && config.deviceConfigs.contains(curDevice);
    if (current) {
        const ModularDeviceConfig board = config.deviceConfigs.value(curDevice);
        const HovHistConfig &hist = board.hovCoreConfig.hist;
        // Building is tied to the histogram counts; a change within a histogram's settings keeps
        // the existing widgets.
        if (logHistWidgets.size() != hist.logConfigs.size() || plotHistWidgets.size() != hist.plotConfigs.size())
            createPlots(board);
        // A changed type switches the axis between width and period. Null entries are passed over,
        // as they get their title when built.
        if (hist.logConfigs != oldLog) {
            for (auto it = logHistWidgets.cbegin(); it != logHistWidgets.cend(); ++it)
                if (it.value())
                    it.value()->setXAxisTitle(logXAxisTitle(hist.logConfigs.value(it.key()).type));
        }
    }

    {
        // Refilling the combo box changes its index, and the slot for that writes the stored
        // choice and emits configChanged. The block ends with this scope.
        const RecursiveWidgetSignalBlocker blocker(this);
        ui->groupBoxStreamConfig->setEnabled(curDevice.isValid());
        if (curDevice.isValid()) {
            const int n = config.findDevice(curDevice).hovCoreConfig.hist.plotConfigs.size();
            QComboBox *combo = ui->comboBoxVisibleHist;
            // One entry per plot plus "All": three plots give 2, 1, 0, All, four entries. The list
            // is rebuilt only when that number changes.
            if (combo->count() != n + 1) {
                combo->clear();
                for (int id = n - 1; id >= 0; --id)
                    combo->addItem(QString::number(id), id);
                combo->addItem(tr("All"));
            }
            const std::optional<int> view = getViewHist();
            const int entry = view ? combo->findData(*view) : -1;
            combo->setCurrentIndex(entry >= 0 ? entry : combo->count() - 1);
        }
    }
    updateVisiblePlots();
}

void HovMainWindow::updateVisiblePlots()
{
    if (!curDevice.isValid())
        return;
    const ModularDeviceConfig &cfg = config.findDevice(curDevice);
    const std::optional<int> view = getViewHist();
    const auto apply = [&](const QMap<int, HovHistWidget *> &widgets) {
        for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
            HovHistWidget *widget = it.value();
            if (!widget)
                continue;
            // A chosen histogram hides the others on both tabs; with no choice this test passes
            // all of them on.
            if (view && *view != it.key()) {
                widget->setVisible(false);
                continue;
            }
            // Both maps are judged by plotConfigs, so a logarithmic histogram follows the enabled
            // flag of the rate plot with its id. An id without a plot entry is shown.
            const auto plot = cfg.hovCoreConfig.hist.plotConfigs.constFind(it.key());
            widget->setVisible(plot == cfg.hovCoreConfig.hist.plotConfigs.constEnd() || plot->enabled);
        }
    };
    apply(logHistWidgets);
    apply(plotHistWidgets);
}

void HovMainWindow::histUpdated(const DeviceIndex &index, const HovDevHists &hists)
{
    // Kept for the plots of a tab not shown yet; the integrals do not wait for a plot.
    lastHists = hists;
    const HovLogIntegralConfig logInt = logIntDialog->getFixedConfig();
    HovLogIntegralStatus integrals;
    for (auto it = hists.cbegin(); it != hists.cend(); ++it) {
        // value() gives null both for a plot not built yet and for an id the board does not have;
        // the contains() test in the else branch tells them apart and leaves the unknown id out.
        HovHistWidget *log = logHistWidgets.value(it.key());
        if (log) {
            log->updateHistogram(it.value().time);
            if (!log->getLogIntSums().isEmpty())
                integrals.insert(it.key(), log->getLogIntSums());
        } else if (logInt.en && logHistWidgets.contains(it.key())) {
            integrals.insert(it.key(), hovLogIntegralSums(it.value().time, logInt.markers));
        }
        if (HovHistWidget *plot = plotHistWidgets.value(it.key()))
            plot->updateHistogram(it.value().plot);
    }
    // Emitted even when no sums were gathered, so the dialog hears of an update without any.
    emit logIntStatusUpdated(index, integrals);
}

void HovMainWindow::statusUpdated(const HovStatus &status)
{
    // The base class gets the status before the row lookup, so it also receives that of a board
    // without a row.
    setStatus(status);
    const int row = rowOf(status.index);
    if (row < 0)
        return;
    QTableWidget *table = ui->tableWidgetDevices;
    fill_col_state(row, status.connected);
    WrStatusTableHelper::updateDevWrStatus(table, WrColumn, row, status.wrStatus);
    // Without DDR3 status these cells keep their last contents, whereas a missing input status
    // blanks the CE cell below.
    if (status.ddr3StreamFifoStatus)
        Ddr3StatusTableHelper::updateDevStatus(table, Ddr3Column, row, *status.ddr3StreamFifoStatus);
    const QString ceText = status.inputStatus ? hovCeStateText(status.inputStatus->ceInputStates()) : QString();
    if (QTableWidgetItem *item = table->item(row, CeStateColumn))
        item->setText(ceText);
    if (QTableWidgetItem *item = table->item(row, IdColumn))
        item->setText(status.getDeviceName());
    // fill_col_state has already fitted the table, but the cells written after it may have become
    // wider.
    adjustTableSize(table);
}

void HovMainWindow::fill_col_state(int row, bool connected)
{
    QTableWidget *table = ui->tableWidgetDevices;
    QTableWidgetItem *item = table->item(row, StateColumn);
    // The state cell is created when missing, so it can be written even in a row that was not
    // filled by setConfig.
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row, StateColumn, item);
    }
    item->setText(connected ? tr("Connected") : tr("Disconnected"));
    QFont font = item->font();
    font.setWeight(75);
    item->setFont(font);
    item->setBackground(QBrush(connected ? QColor(34, 139, 34) : QColor(230, 57, 0), Qt::SolidPattern));
    item->setForeground(QBrush(Qt::white, Qt::SolidPattern));
    adjustTableSize(table);
}

void HovMainWindow::deviceConnected(const DeviceIndex &index, const QString &fwStr)
{
    const int row = rowOf(index);
    if (row < 0)
        return;
    fill_col_state(row, true);
    if (QTableWidgetItem *item = ui->tableWidgetDevices->item(row, FwColumn))
        item->setText(fwStr);
}

void HovMainWindow::deviceDisconnected(const DeviceIndex &index)
{
    const int row = rowOf(index);
    // Just the state cell changes: the firmware text and the other cells keep what the board last
    // reported.
    if (row >= 0)
        fill_col_state(row, false);
}

void HovMainWindow::on_actionThreshold_dialog_triggered()
{
    thresholdDialog->show();
}

void HovMainWindow::on_actionHist_triggered()
{
    histDialog->show();
}

void HovMainWindow::on_comboBoxVisibleHist_currentIndexChanged(int index)
{
    // Stored first, because updateVisiblePlots reads the choice back from the settings.
    QSettings().setValue(ViewHistKey, ui->comboBoxVisibleHist->itemData(index));
    updateVisiblePlots();
    // The configuration is unchanged here; receivers get the same values again after the new
    // choice is stored.
    emit configChanged(config);
}

void HovMainWindow::on_tableWidgetDevices_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *)
{
    // current is null when the table loses its last row; the dialog then keeps the board it had.
    if (current)
        deviceStatusDialog->setIndex(getDeviceIndexByRow(current->row()));
}

void HovMainWindow::on_tableWidgetDevices_itemDoubleClicked(QTableWidgetItem *item)
{
    if (!item)
        return;
    deviceStatusDialog->setIndex(getDeviceIndexByRow(item->row()));
    deviceStatusDialog->show();
}

void HovMainWindow::saveAppGuiSettings(QSettings &s) const
{
    // The geometry and window state are the base window's.
    s.beginGroup(QStringLiteral("MainWindow"));
    s.setValue(QStringLiteral("showStreamPktTimeout"), ui->actionShow_stream_pkt_timeout->isChecked());
    s.setValue(QStringLiteral("tabIndex"), ui->tabWidgetGr->currentIndex());
    s.endGroup();

    // The markers as the operator set them (zeros and order included), so a restart shows them again.
    const HovLogIntegralConfig cfg = logIntDialog->getFixedConfig();
    const QVector<qint32> &set = logIntDialog->getMarkers();
    // Disabled with no markers is what loadAppGuiSettings assumes when nothing is stored. Removing
    // the group keeps markers saved earlier from coming back at the next start.
    if (!cfg.en && set.isEmpty()) {
        s.remove(QStringLiteral("HovLogIntegral"));
        return;
    }
    QVariantList markers;
    for (qint32 marker : set)
        markers.append(marker);
    s.beginGroup(QStringLiteral("HovLogIntegral"));
    s.setValue(QStringLiteral("en"), cfg.en);
    s.setValue(QStringLiteral("markers"), markers);
    s.endGroup();
}

void HovMainWindow::loadAppGuiSettings(const QSettings &)
{
    // The argument is not used. No group is opened on this object, so the keys are spelled with
    // their group and must match those written in saveAppGuiSettings.
    const QSettings s;
    // A changed value emits toggled, which passes the setting on to the stream form.
    ui->actionShow_stream_pkt_timeout->setChecked(s.value(QStringLiteral("MainWindow/showStreamPktTimeout"), false).toBool());
    // A changed index runs buildShownPlots, which returns at once while no board is configured.
    ui->tabWidgetGr->setCurrentIndex(s.value(QStringLiteral("MainWindow/tabIndex"), 0).toInt());
    adjustTableSize(ui->tableWidgetDevices);

    HovLogIntegralConfig cfg;
    cfg.en = s.value(QStringLiteral("HovLogIntegral/en"), false).toBool();
    // A stored list of one element reads back as a plain text.
    const QStringList markers = s.value(QStringLiteral("HovLogIntegral/markers")).toStringList();
    // One unreadable entry does not cost the rest: "12", "x", "40" gives markers 12 and 40 and one
    // warning.
    for (const QString &text : markers) {
        bool ok = false;
        const int marker = text.toInt(&ok);
        if (ok)
            cfg.markers.append(marker);
        else
            qWarning().noquote() << QStringLiteral("Stored log-integral marker \"%1\" is not a number, ignored").arg(text);
    }
    logIntDialog->setLogIntConfig(cfg);
    // Adopting emits nothing, so plots made before the settings were read take it from here.
    const HovLogIntegralConfig adopted = logIntDialog->getFixedConfig();
    // Entries still null need nothing here, since buildShownPlots asks the dialog for the settings
    // itself.
    for (HovHistWidget *widget : qAsConst(logHistWidgets))
        if (widget)
            widget->setLogIntConfig(adopted);
}
