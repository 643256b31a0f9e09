/*
 * Shows the calibration result of each enabled board as a table of mean and RMS on its own tab.
 * The tables are drawn from config: setConfig() replaces it and adjusts the tabs, setCalResult()
 * changes one board in it and emits the whole configuration, and both redraw through
 * updateTable(). tableOf() builds a table when its tab becomes current, so a page may still have
 * none and updateTable() has to allow for that.
 */
#include "AdcCalibrationDialog.h"

#include "ui_AdcCalibrationDialog.h"

#include "AdcCalibrationRows.h"

#include <qem-daq/gui/common/DialogEditorKeys.h>
#include <qem-daq/gui/common/EditorWheelGuard.h>

#include <QHeaderView>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Key of the dynamic property that ties a page to its board. Tab positions shift as boards come
// and go, so they cannot identify one.
const char indexProperty[] = "index";

QVector<DeviceIndex> sorted(const QSet<DeviceIndex> &boards)
{
    QVector<DeviceIndex> list(boards.cbegin(), boards.cend());
    std::sort(list.begin(), list.end());
    return list;
}

void setForeground(QTableWidgetItem *item, const QColor &colour)
{
    // No stored brush means the default colour and is held as an invalid QColor. That equals the
    // invalid colour passed for an unmarked row, so such a row is left untouched.
    const QVariant current = item->data(Qt::ForegroundRole);
    const QColor held = current.isValid() ? current.value<QBrush>().color() : QColor();
    if (held == colour)
        return;
    item->setData(Qt::ForegroundRole, colour.isValid() ? QVariant(QBrush(colour)) : QVariant());
}

} // namespace

AdcCalibrationDialog::AdcCalibrationDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AdcCalibrationDialog)
{
    // This also connects the on_..._clicked slots by object name, so renaming a button or its slot
    // breaks the link.
    ui->setupUi(this);
    ui->tabWidget->hide();
    // A board's table is built when its tab is first shown (64 of them cost the start-up its time).
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, [this](int tab) {
        // The index is -1 once the last tab is gone.
        if (tab >= 0)
            tableOf(ui->tabWidget->widget(tab)->property(indexProperty).value<DeviceIndex>());
    });
    EditorWheelGuard::guardAll(this);
    DialogEditorKeys::install(this);
}

AdcCalibrationDialog::~AdcCalibrationDialog()
{
    delete ui;
}

int AdcCalibrationDialog::getTabIndex(const DeviceIndex &index) const
{
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        if (ui->tabWidget->widget(i)->property(indexProperty).value<DeviceIndex>() == index)
            return i;
    return -1;
}

QTableWidget *AdcCalibrationDialog::tableOf(const DeviceIndex &index)
{
    const int tab = getTabIndex(index);
    if (tab < 0)
        return nullptr;
    QWidget *page = ui->tabWidget->widget(tab);
    if (auto *table = page->findChild<QTableWidget *>())
        return table;
    QTableWidget *table = makeTable(index, page);
    page->layout()->addWidget(table);
    fillTable(table, adcCalibrationRows(config.deviceConfigs.value(index).calResult));
    return table;
}

void AdcCalibrationDialog::onFsmStateChange(const FsmState &state)
{
    ui->pushButtonStartStop->setEnabled(state == FsmState::Ready);
    ui->pushButtonClear->setEnabled(state == FsmState::Error || state == FsmState::Ready);
}

void AdcCalibrationDialog::setCalResult(const CalResult &newCalResult)
{
    // A result for a board outside the configuration is dropped, and an unchanged one ends here
    // without another configChanged.
    const auto it = config.deviceConfigs.find(newCalResult.index);
    if (it == config.deviceConfigs.end() || it->calResult == newCalResult)
        return;
    it->calResult = newCalResult;
    updateTable(newCalResult.index);
    emit configChanged(config);
}

void AdcCalibrationDialog::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (config == newConfig)
        return;
    const QSet<DeviceIndex> before = config.getDeviceIndexEnabledMap().getEnabled();
    const QSet<DeviceIndex> now = newConfig.getDeviceIndexEnabledMap().getEnabled();
    for (const DeviceIndex &board : before - now) {
        const int tab = getTabIndex(board);
        if (tab >= 0) {
            QWidget *table = ui->tabWidget->widget(tab);
            // This only detaches the page; the delete that follows frees it together with its
            // table.
            ui->tabWidget->removeTab(tab);
            delete table;
        }
    }
    const QVector<DeviceIndex> added = sorted(now - before);
    for (int i = 0; i < added.size(); ++i)
        ui->tabWidget->insertTab(i, makePage(added.at(i)), added.at(i).getSerialStr());

    // Inserting a first tab can already build its table through currentChanged, but from the old
    // config, so the added boards are redrawn once the new one is in place.
    QVector<DeviceIndex> refresh = added;
    // Both documents hold these boards: compared in place, not copied (every commit passes here).
    for (const DeviceIndex &board : sorted(now & before))
        if (config.deviceConfigs.constFind(board)->calResult != newConfig.deviceConfigs.constFind(board)->calResult)
            refresh.append(board);
    config = newConfig;
    for (const DeviceIndex &board : qAsConst(refresh))
        updateTable(board);
    ui->labelNoDevices->setVisible(now.isEmpty());
    ui->tabWidget->setVisible(!now.isEmpty());
}

void AdcCalibrationDialog::on_pushButtonClear_clicked()
{
    // Works on a copy and leaves config alone: the tables change only when the cleared
    // configuration comes back through setConfig(), which would return early if config had already
    // been changed here.
    BaseDeviceAppConfig cleared = config;
    for (ModularDeviceConfig &board : cleared.deviceConfigs)
        board.calResult = CalResult();
    emit configChanged(cleared);
}

void AdcCalibrationDialog::on_pushButtonStartStop_clicked()
{
    emit performCalibrate();
}

QWidget *AdcCalibrationDialog::makePage(const DeviceIndex &index)
{
    auto *page = new QWidget(ui->tabWidget);
    // Has to be set before the page enters the tab widget, because inserting a first tab emits
    // currentChanged at once and its handler reads this property.
    page->setProperty(indexProperty, QVariant::fromValue(index));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

QTableWidget *AdcCalibrationDialog::makeTable(const DeviceIndex &index, QWidget *page)
{
    auto *table = new QTableWidget(0, 2, page);
    table->setProperty(indexProperty, QVariant::fromValue(index));
    table->setHorizontalHeaderLabels({tr("Mean"), tr("RMS")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

void AdcCalibrationDialog::updateTable(const DeviceIndex &index)
{
    const int tab = getTabIndex(index);
    if (tab < 0)
        return;
    // Computed even when there is no table yet, since the tab's colour depends on the marked rows
    // too.
    const QVector<AdcCalibrationRow> rows = adcCalibrationRows(config.deviceConfigs.value(index).calResult);
    if (auto *table = ui->tabWidget->widget(tab)->findChild<QTableWidget *>())
        fillTable(table, rows);
    const bool marked = std::any_of(rows.cbegin(), rows.cend(), [](const AdcCalibrationRow &row) { return row.marked; });
    // An invalid colour returns the tab's text to its default.
    ui->tabWidget->tabBar()->setTabTextColor(tab, marked ? QColor(Qt::red) : QColor());
}

void AdcCalibrationDialog::fillTable(QTableWidget *table, const QVector<AdcCalibrationRow> &rows)
{
    const int before = table->rowCount();
    table->setRowCount(rows.size());
    // Rows added by setRowCount() have no items, and the loop below dereferences them. Growing
    // from 4 rows to 6 creates items for rows 4 and 5, headed 5 and 6; when the table shrinks,
    // this loop does not run.
    for (int row = before; row < rows.size(); ++row) {
        table->setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
        table->setItem(row, 0, new QTableWidgetItem);
        table->setItem(row, 1, new QTableWidgetItem);
    }
    for (int row = 0; row < rows.size(); ++row) {
        table->item(row, 0)->setData(Qt::DisplayRole, rows.at(row).mean);
        table->item(row, 1)->setData(Qt::DisplayRole, rows.at(row).rms);
        setForeground(table->item(row, 1), rows.at(row).marked ? QColor(Qt::red) : QColor());
    }
}
