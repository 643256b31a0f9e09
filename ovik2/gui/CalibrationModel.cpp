/*
 * Turns the calibration record and the device list into tree rows, cell texts and colours. New
 * data enters through setCalConfig and setDeviceList, which store it and either rebuild the rows
 * with resetItems or announce changed values. data() reads the stored record on demand, so no cell
 * text is cached. clear() is the one path that changes the record locally and sends it out.
 */
#include "CalibrationModel.h"

#include <QBrush>
#include <QDebug>
#include <QFont>

#include <cmath>

namespace {

// Both numbers must be nonzero; data() labels a row that fails this "All", and foreground() leaves
// it uncoloured.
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

CalibrationModel::CalibrationModel(QObject *parent) : DeviceChannelTreeModel(ColumnCount, parent) {}

CalibrationModel::~CalibrationModel() = default;

QString CalibrationModel::baselineText(double value)
{
    // Padded to six characters with one decimal, so 12.34 becomes "12.3" with two leading spaces.
    return QStringLiteral("%1").arg(value, 6, 'f', 1, QLatin1Char(' '));
}

QString CalibrationModel::thresholdText(double value)
{
    // Truncated toward zero; done in floating point so an odd stored value never meets an integer cast.
    double truncated = std::trunc(value);
    // Negative zero compares equal to zero, so -0.4, truncated to -0.0, is replaced and shown as
    // "0".
    if (truncated == 0.0)
        truncated = 0.0; // no "-0"
    return QString::number(truncated, 'f', 0);
}

QVariant CalibrationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DeviceIndex board = deviceIndexOf(index);
    const int ch = channelOf(index);
    // A negative channel marks the board's own row; channel rows have numbers from 0 up.
    const bool boardRow = ch < 0;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == DeviceColumn) {
            if (!isBoardKnown(board))
                return QStringLiteral("All");
            return boardRow ? board.getSerialStr() : QString::number(ch);
        }
        if (column >= BaselineColumn && column <= BaselineX4RmsColumn) {
            // The cast relies on the first four CalConfig::Type values following the column order:
            // column 1 reads type 0 and column 4 reads type 3. Inserting a column or reordering
            // either enum breaks this mapping.
            const auto value = calConfig.getValue(CalConfig::Type(column - 1), board, ch);
            // A missing value leaves the cell blank, so it can't be mistaken for a measured 0.
            return value ? QVariant(baselineText(*value)) : QVariant();
        }
        if (column == AnalogThresholdColumn) {
            const auto value = calConfig.getValue(CalConfig::AnalogThreshold, board, ch);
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
        return foreground(board, ch, column);
    default:
        return QVariant();
    }
}

QVariant CalibrationModel::foreground(const DeviceIndex &board, int ch, int column) const
{
    if (!isBoardKnown(board))
        return QVariant();
    const auto it = calConfig.results.constFind(board);
    if (it == calConfig.results.cend())
        return QVariant();
    const CalResult &result = it.value();
    // A board row is coloured in all its columns: one channel over the limit at either gain turns
    // it red, so a bad channel shows while the board is collapsed.
    if (ch < 0) {
        const bool bad = anyRmsAbove(result.baseline, rmsLimit) || anyRmsAbove(result.baselineX4, rmsLimit);
        return QBrush(bad ? Qt::red : Qt::black);
    }
    const MultichannelBaselineStats *stats = nullptr;
    if (column == BaselineRmsColumn)
        stats = &result.baseline;
    else if (column == BaselineX4RmsColumn)
        stats = &result.baselineX4;
    // In a channel row just the offending RMS cell turns red. The limit itself passes: 20.0 is
    // unmarked, 20.1 is red.
    if (stats && stats->contains(ch) && stats->value(ch).rms > rmsLimit)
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

// A board gets a row when it has a result and is listed as enabled. The channel rows come from the
// result's nCh, so an enabled board without a result stays out of the tree.
void CalibrationModel::resetItems()
{
    QVector<Board> layout;
    for (auto it = calConfig.results.cbegin(); it != calConfig.results.cend(); ++it) {
        const auto listed = deviceList.constFind(it.key());
        if (listed != deviceList.cend() && listed.value().enabled)
            layout.append(Board{it.key(), int(it.value().nCh)});
    }
    // The rows may change only between these two calls. A reset makes views drop their selection
    // and expanded branches, which is why setCalConfig avoids it when the rows stay the same.
    beginResetModel();
    setBoards(layout);
    endResetModel();
}

void CalibrationModel::setCalConfig(const ConfigKey &, const CalConfig &newCalConfig)
{
    if (calConfig == newCalConfig)
        return;
    // Compared before the assignment, while the old record is still there. The new record must be
    // stored before resetItems, which builds the rows from it.
    if (calConfig.results.keys() != newCalConfig.results.keys()) {
        calConfig = newCalConfig;
        resetItems();
        return;
    }
    bool channelCountChanged = false;
    // The boards are known to match here, so value() finds an old result for each key. A board
    // going from 16 to 32 channels needs new rows; new baselines alone do not.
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

// Uses the same enabled test as clear(), so the question names the boards that will be emptied,
// including enabled ones that have no result yet.
QStringList CalibrationModel::boardsToClear() const
{
    QStringList boards;
    for (auto it = deviceList.cbegin(); it != deviceList.cend(); ++it)
        if (it.value().enabled)
            boards << it.key().toString();
    return boards;
}

void CalibrationModel::clear()
{
    for (auto it = deviceList.cbegin(); it != deviceList.cend(); ++it) {
        if (!it.value().enabled)
            continue;
        // Only the index is filled in. The insert replaces the board's result or adds an empty
        // one, and results of disabled boards stay in the record.
        CalResult empty;
        empty.index = it.key();
        calConfig.results.insert(it.key(), empty);
    }
    const QStringList boards = boardsToClear();
    if (!boards.isEmpty())
        qInfo().noquote() << QStringLiteral("Calibration cleared for board%1 %2")
                                 .arg(boards.size() == 1 ? QString() : QStringLiteral("s"), boards.join(QStringLiteral(", ")));
    resetItems();
    // Sent after the rows are rebuilt, so this model is already consistent when the dispatcher's
    // answer comes back.
    emit calConfigChanged(calConfig);
}
