/*
 * Serves the threshold tree from its own configuration copy and the latest status. A new
 * configuration keeps the rows if boards and row counts are unchanged and rebuilds the tree
 * otherwise. An edit changes the copy and goes out as a whole configuration, while a status
 * touches only the status cells. Row items hold just a board index and a channel number, -1 for a
 * board row; data looks the values up at each call.
 */
#include "HovThresholdModel.h"

#include "config/HovConfigDispatcher.h"

#include <QColor>

#include <algorithm>

namespace {

// The roles a threshold edit refreshes.
const QVector<int> &thresholdRoles()
{
    static const QVector<int> roles{Qt::DisplayRole, Qt::EditRole};
    return roles;
}

} // namespace

HovThresholdModel::HovThresholdModel(QObject *parent)
    : HovTreeModel(parent)
{
    // setConfig may already run inside this call, so whatever it uses must be set up before this
    // line.
    HovConfigDispatcher::instance()->subscribeConfig(this);
}

HovThresholdModel::~HovThresholdModel() = default;

const ModularDeviceConfig &HovThresholdModel::boardConfig(const DeviceIndex &index) const
{
    const auto it = config.deviceConfigs.constFind(index);
    // A board without its own entry reads the common configuration. The reference points into
    // config and must not be kept across a change of it.
    return it != config.deviceConfigs.constEnd() ? it.value() : config.commonConfig;
}

int HovThresholdModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant HovThresholdModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ChColumn:
        return QStringLiteral("Ch #");
    case ThresholdColumn:
        return QStringLiteral("Threshold");
    case StatusColumn:
        return QStringLiteral("Status");
    default:
        return QVariant();
    }
}

QVariant HovThresholdModel::data(const QModelIndex &index, int role) const
{
    const HovModelItem *item = itemOf(index);
    if (!item)
        return QVariant();
    const int h = item->id;
    const bool boardRow = h < 0;
    // Only the edit role carries the threshold; the display role gets nothing for this column. A
    // board row has id -1 and shows channel 0's value, and a channel missing from the map reads 0.
    if (role == Qt::EditRole && index.column() == ThresholdColumn)
        return int(boardConfig(item->index).hovCoreConfig.thresholds.value(std::max(h, 0), 0));
    if (role == Qt::DisplayRole && index.column() == ChColumn)
        return boardRow ? item->index.getSerialStr() : QString::number(h);
    if (boardRow || index.column() != StatusColumn || !status.inputStatus)
        return QVariant();
    // Bit h is the state of channel h: with chStates 5, channels 0 and 2 are on. The bound is
    // tested first, so channels from 16 up read as off.
    const bool on = h < 16 && (status.inputStatus->chStates >> h) & 1u;
    if (role == Qt::DisplayRole)
        return on ? QString(QChar(0x2713)) : QString(QChar(0x2715));
    if (role == Qt::ForegroundRole && on)
        return QColor(Qt::darkGreen);
    return QVariant(); // the view's default colour
}

bool HovThresholdModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const HovModelItem *item = itemOf(index);
    // Reading falls back to the common configuration, but an edit is refused unless the board has
    // an entry of its own.
    if (role != Qt::EditRole || !item || !config.deviceConfigs.contains(item->index)
        || index.column() != ThresholdColumn)
        return false;
    ModularDeviceConfig &cfg = config.findDevice(item->index);
    const int h = item->id;
    QMap<int, int> &thresholds = cfg.hovCoreConfig.thresholds;
    // Only thresholds already in the map are changed; no key is added. An edit on a board row (h =
    // -1) sets them all, one on channel 3 sets key 3 alone.
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it)
        if (h < 0 || it.key() == h)
            it.value() = value.toInt();

    // One edit can change several cells: a board row sets its channels, and channel 0's value is
    // also the one its board row shows. So the threshold cells of all rows are refreshed.
    for (int r = 0; r < rootItem->children.size(); ++r) {
        const QModelIndex board = this->index(r, ThresholdColumn);
        emit dataChanged(board, board, thresholdRoles());
        const QModelIndex boardFirst = this->index(r, 0);
        const int n = rootItem->children.at(r)->children.size();
        for (int c = 0; c < n; ++c) {
            const QModelIndex channel = this->index(c, ThresholdColumn, boardFirst);
            emit dataChanged(channel, channel, thresholdRoles());
        }
    }
    emit configChanged(config);
    return true;
}

void HovThresholdModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // An edit made here is already in config, so if it comes back unchanged it ends at this test.
    if (newConfig == config)
        return;
    const DeviceIndexEnabledMap oldMap = config.getDeviceIndexEnabledMap();
    const DeviceIndexEnabledMap newMap = newConfig.getDeviceIndexEnabledMap();
    const QSet<DeviceIndex> oldSet = oldMap.getEnabled();
    const QSet<DeviceIndex> newSet = newMap.getEnabled();
    config = newConfig;

    QMap<DeviceIndex, int> counts;
    // A board gets one channel row per configured histogram plot.
    for (auto it = newMap.cbegin(); it != newMap.cend(); ++it)
        counts.insert(it.key(), config.findDevice(it.key()).hovCoreConfig.hist.plotConfigs.size());
    for (const DeviceIndex &board : newSet)
        config.findDevice(board);

    // With the same boards and row counts the items stay and no reset is needed, which leaves the
    // view's open editors alone.
    if (oldSet == newSet && counts == rowCounts) {
        for (int r = 0; r < rootItem->children.size(); ++r) {
            emit dataChanged(index(r, 0), index(r, ColumnCount - 1), {Qt::DisplayRole});
            const QModelIndex board = index(r, 0);
            const int n = rootItem->children.at(r)->children.size();
            // Without channel rows there is no last row n - 1 to name in the range.
            if (n > 0)
                emit dataChanged(index(0, 0, board), index(n - 1, ColumnCount - 1, board), {Qt::DisplayRole});
        }
        return;
    }

    rowCounts = counts;
    QList<DeviceIndex> boards = newSet.values();
    // A QSet has no fixed order; sorting keeps the boards in the same order after each rebuild.
    std::sort(boards.begin(), boards.end());
    // Indexes handed out earlier point at the old items, so clearing and refilling must both stay
    // within the reset.
    beginResetModel();
    rootItem->clearChildren();
    for (const DeviceIndex &board : qAsConst(boards)) {
        HovModelItem *boardItem = rootItem->appendChild(board, -1);
        for (int id = 0; id < counts.value(board); ++id)
            boardItem->appendChild(board, id);
    }
    endResetModel();
}

void HovThresholdModel::statusUpdated(const HovStatus &newStatus)
{
    status = newStatus;
    for (int r = 0; r < rootItem->children.size(); ++r) {
        const QModelIndex board = index(r, 0);
        const int n = rootItem->children.at(r)->children.size();
        if (n > 0)
            emit dataChanged(index(0, StatusColumn, board), index(n - 1, StatusColumn, board),
                             {Qt::DisplayRole, Qt::ForegroundRole});
    }
}
