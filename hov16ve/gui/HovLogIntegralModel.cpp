/*
 * Shows, per board and histogram, the counts summed between the markers. The markers set the
 * columns and the latest status of each board sets the rows; the board configuration only supplies
 * names. The setters for markers and status reset the model when the table changes shape and
 * otherwise announce the affected headings or cells. Sums are dropped when the settings change, as
 * they belong to the old intervals.
 */
#include "HovLogIntegralModel.h"

#include "config/HovConfigDispatcher.h"

#include <QFont>

HovLogIntegralModel::HovLogIntegralModel(QObject *parent) : HovTreeModel(parent)
{
    qRegisterMetaType<HovLogIntegralStatus>("HovLogIntegralStatus");
    HovConfigDispatcher::instance()->subscribeConfig(this);
}

HovLogIntegralModel::~HovLogIntegralModel() = default;

int HovLogIntegralModel::columnCount(const QModelIndex &) const
{
    // Name, one column per interval and Total: two markers make three intervals and so five
    // columns.
    return logIntConfig.markers.size() + 3;
}

QVariant HovLogIntegralModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("Hist: #%1").arg(section);
    const QVector<qint32> &markers = logIntConfig.markers;
    const int n = markers.size();
    if (section < 0)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Name");
    if (section > n + 1)
        return QStringLiteral("Total");
    // With markers m0 and m1, section 1 is 0 - m0, section 2 is m0 - m1 and section 3 is m1 - inf.
    // Without markers section 1 reads 0 - inf.
    const QString lower = section == 1 ? QStringLiteral("0") : hrTime(uint(markers.at(section - 2)));
    const QString upper = section <= n ? hrTime(uint(markers.at(section - 1))) : QStringLiteral("inf");
    return QStringLiteral("%1 - %2").arg(lower, upper);
}

QVariant HovLogIntegralModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayData(index);
    case Qt::FontRole:
        if (index.column() != 0) {
            QFont font;
            font.setFamily(QStringLiteral("Monospace"));
            return font;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() != 0)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant HovLogIntegralModel::displayData(const QModelIndex &index) const
{
    const HovModelItem *item = itemOf(index);
    if (!item)
        return QVariant();
    const bool nullBoard = item->index.deviceId == 0 || item->index.serial == 0;
    if (index.column() == 0) {
        if (nullBoard)
            return QStringLiteral("All");
        if (item->id < 0)
            return item->index.getSerialStr();
        const auto it = config.deviceConfigs.constFind(item->index);
        // A board missing from the configuration gives an empty name, so the row shows only its
        // number.
        const ModularDeviceConfig board = it != config.deviceConfigs.constEnd() ? it.value() : ModularDeviceConfig();
        const QString name = board.hovCoreConfig.hist.plotConfigs.value(item->id).name;
        QString text = QStringLiteral("#%1").arg(item->id);
        if (!name.isEmpty())
            text += QStringLiteral(": %1").arg(name);
        return text;
    }
    if (nullBoard)
        return QVariant();
    const auto boardIt = statuses.constFind(item->index);
    if (boardIt == statuses.constEnd())
        return QVariant();
    // A board row looks up id -1, and without such a key its count cells stay empty.
    const auto sumsIt = boardIt->constFind(item->id);
    if (sumsIt == boardIt->constEnd())
        return QVariant();
    const QVector<quint64> &v = sumsIt.value();
    if (index.column() == columnCount() - 1) {
        quint64 total = 0;
        for (quint64 sum : v)
            total += sum;
        return QStringLiteral("%L1").arg(total);
    }
    // Interval sums start at column 1. A vector shorter than the columns reads 0.
    return QStringLiteral("%L1").arg(v.value(index.column() - 1, 0));
}

void HovLogIntegralModel::reset()
{
    beginResetModel();
    rebuildItems();
    endResetModel();
}

// Frees the old items, so it must run between beginResetModel and endResetModel. The maps iterate
// in key order, which puts boards and their histograms in ascending order.
void HovLogIntegralModel::rebuildItems()
{
    rootItem->clearChildren();
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
        HovModelItem *board = rootItem->appendChild(it.key(), -1);
        for (auto hist = it->cbegin(); hist != it->cend(); ++hist)
            board->appendChild(it.key(), hist.key());
    }
}

void HovLogIntegralModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    if (newConfig != config)
        config = newConfig;
}

void HovLogIntegralModel::setLogIntConfig(const HovLogIntegralConfig &cfg)
{
    if (cfg.en == logIntConfig.en && cfg.markers == logIntConfig.markers)
        return;
    const int oldCount = logIntConfig.markers.size();
    const int newCount = cfg.markers.size();
    if (oldCount != newCount) {
        // The column count changes with the markers: inside the reset.
        beginResetModel();
        logIntConfig = cfg;
        statuses.clear();
        rebuildItems();
        endResetModel();
        return;
    }
    logIntConfig = cfg;
    // Until the next status the count cells are empty; that status finds no entry for its board
    // and rebuilds the rows.
    statuses.clear();
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void HovLogIntegralModel::setLogIntStatus(const DeviceIndex &devIndex, const HovLogIntegralStatus &newSt)
{
    const auto it = statuses.constFind(devIndex);
    // Compared before the insert, which replaces the old keys. Both key lists are sorted, so they
    // differ only if the histograms do.
    const bool rebuild = it == statuses.constEnd() || it->keys() != newSt.keys();
    statuses.insert(devIndex, newSt);
    if (rebuild) {
        reset();
        return;
    }
    // Same rows, new sums: announcing the cells instead of resetting keeps the rows expanded and
    // selected.
    for (int r = 0; r < rootItem->children.size(); ++r) {
        const HovModelItem *board = rootItem->children.at(r);
        if (board->index != devIndex)
            continue;
        const QModelIndex boardIndex = index(r, 0);
        const int n = board->children.size();
        // Without histogram rows there is no cell range to announce.
        if (!boardIndex.isValid() || n == 0)
            return;
        emit dataChanged(index(0, 0, boardIndex), index(n - 1, columnCount() - 1, boardIndex),
                         {Qt::DisplayRole, Qt::ForegroundRole});
        return;
    }
}
