#include "CalibrationModel.h"

#include <QBrush>
#include <QFont>

#include <cmath>

namespace {

bool isBoardKnown(const DeviceIndex &index)
{
    return index.deviceId != 0 && index.serial != 0;
}

bool anyRmsAbove(const MultichannelBaselineStats &stats, double limit)
{
    for (const BaselineStats &s : stats)
        if (s.rms > limit)
            return true;
    return false;
}

} // namespace

CalibrationModel::CalibrationModel(QObject *parent) : QAbstractItemModel(parent), root(std::make_unique<Item>()) {}

CalibrationModel::~CalibrationModel() = default;

CalibrationModel::Item *CalibrationModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : root.get();
}

QModelIndex CalibrationModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    const Item *parentItem = itemOf(parent);
    return createIndex(row, column, parentItem->children[size_t(row)].get());
}

QModelIndex CalibrationModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const Item *item = itemOf(child);
    Item *board = item->parent;
    if (!board || board == root.get())
        return QModelIndex();
    for (size_t row = 0; row < root->children.size(); ++row)
        if (root->children[row].get() == board)
            return createIndex(int(row), 0, board);
    return QModelIndex();
}

int CalibrationModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as views and the model tester expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(itemOf(parent)->children.size());
}

int CalibrationModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QString CalibrationModel::baselineText(double value)
{
    return QStringLiteral("%1").arg(value, 6, 'f', 1, QLatin1Char(' '));
}

QString CalibrationModel::thresholdText(double value)
{
    // Truncated toward zero; done in floating point so an odd stored value never meets an integer cast.
    double truncated = std::trunc(value);
    if (truncated == 0.0)
        truncated = 0.0; // no "-0"
    return QString::number(truncated, 'f', 0);
}

QVariant CalibrationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Item *item = itemOf(index);
    const bool boardRow = item->ch < 0;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == DeviceColumn) {
            if (!isBoardKnown(item->index))
                return QStringLiteral("All");
            return boardRow ? item->index.getSerialStr() : QString::number(item->ch);
        }
        if (column >= BaselineColumn && column <= BaselineX4RmsColumn) {
            const auto value = calConfig.getValue(CalConfig::Type(column - 1), item->index, item->ch);
            return value ? QVariant(baselineText(*value)) : QVariant();
        }
        if (column == AnalogThresholdColumn) {
            const auto value = calConfig.getValue(CalConfig::AnalogThreshold, item->index, item->ch);
            return value ? QVariant(thresholdText(*value)) : QVariant();
        }
        return QVariant();
    case Qt::FontRole: {
        QFont font;
        if (boardRow)
            font.setWeight(75);
        return font;
    }
    case Qt::TextAlignmentRole:
        if (column == DeviceColumn)
            return QVariant();
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return foreground(item, column);
    default:
        return QVariant();
    }
}

QVariant CalibrationModel::foreground(const Item *item, int column) const
{
    if (!isBoardKnown(item->index))
        return QVariant();
    const auto it = calConfig.results.constFind(item->index);
    if (it == calConfig.results.cend())
        return QVariant();
    const CalResult &result = it.value();
    if (item->ch < 0) {
        const bool bad = anyRmsAbove(result.baseline, rmsLimit) || anyRmsAbove(result.baselineX4, rmsLimit);
        return QBrush(bad ? Qt::red : Qt::black);
    }
    const MultichannelBaselineStats *stats = nullptr;
    if (column == BaselineRmsColumn)
        stats = &result.baseline;
    else if (column == BaselineX4RmsColumn)
        stats = &result.baselineX4;
    if (stats && stats->contains(item->ch) && stats->value(item->ch).rms > rmsLimit)
        return QBrush(Qt::red);
    return QVariant();
}

QVariant CalibrationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case DeviceColumn: return QStringLiteral("Device / ch");
    case BaselineColumn: return QStringLiteral("Baseline");
    case BaselineRmsColumn: return QStringLiteral("Baseline rms");
    case BaselineX4Column: return QStringLiteral("Baseline x4");
    case BaselineX4RmsColumn: return QStringLiteral("Baseline x4 rms");
    case AnalogThresholdColumn: return QStringLiteral("Analog Thr. (mV)");
    default: return QVariant();
    }
}

void CalibrationModel::resetItems()
{
    beginResetModel();
    root->children.clear();
    for (auto it = calConfig.results.cbegin(); it != calConfig.results.cend(); ++it) {
        const auto listed = deviceList.constFind(it.key());
        if (listed == deviceList.cend() || !listed.value().enabled)
            continue;
        auto board = std::make_unique<Item>();
        board->index = it.key();
        board->parent = root.get();
        for (quint32 ch = 0; ch < it.value().nCh; ++ch) {
            auto channel = std::make_unique<Item>();
            channel->index = it.key();
            channel->ch = int(ch);
            channel->parent = board.get();
            board->children.push_back(std::move(channel));
        }
        root->children.push_back(std::move(board));
    }
    endResetModel();
}

void CalibrationModel::setCalConfig(const ConfigKey &, const CalConfig &newCalConfig)
{
    if (calConfig == newCalConfig)
        return;
    if (calConfig.results.keys() != newCalConfig.results.keys()) {
        calConfig = newCalConfig;
        resetItems();
        return;
    }
    bool channelCountChanged = false;
    for (auto it = newCalConfig.results.cbegin(); it != newCalConfig.results.cend(); ++it)
        if (calConfig.results.value(it.key()).nCh != it.value().nCh)
            channelCountChanged = true;
    calConfig = newCalConfig;
    if (channelCountChanged) {
        resetItems();
        return;
    }
    // Same rows: new values in place, so the views repaint. An empty tree has no cells to name.
    if (rowCount() == 0)
        return;
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void CalibrationModel::setDeviceList(const DeviceIndexEnabledMap &map)
{
    if (deviceList == map)
        return;
    deviceList = map;
    resetItems();
}

void CalibrationModel::clear()
{
    for (auto it = deviceList.cbegin(); it != deviceList.cend(); ++it) {
        if (!it.value().enabled)
            continue;
        CalResult empty;
        empty.index = it.key();
        calConfig.results.insert(it.key(), empty);
    }
    resetItems();
    emit calConfigChanged(calConfig);
}
