/*
 * Keeps the latest table of one counter type and serves it to a view, with the counter as the
 * column and the channel as the row. New counters enter through setCounters, which lets
 * deviceStatusUpdated replace the table and then records whose numbers they are. Views are told as
 * little as the change needs: nothing for equal data, dataChanged for the same shape, a full reset
 * otherwise.
 */
#include "RcCountersModel.h"

// Counters may cover different numbers of channels, and the largest decides: two counters with 16
// and 14 channels give {2, 16}.
QPair<int, int> getDimension(const BaseDevCounters &table)
{
    int channels = 0;
    for (const QMap<int, unsigned long long> &counts : table)
        channels = qMax(channels, counts.size());
    return {table.size(), channels};
}

RcCountersModel::RcCountersModel(QObject *parent, DevCountersTypes counterType)
    : QAbstractTableModel(parent), type(counterType)
{}

RcCountersModel::~RcCountersModel() = default;

int RcCountersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : getDimension(table).second;
}

int RcCountersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : getDimension(table).first;
}

QVariant RcCountersModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0)
        return QVariant();
    // A channel without an entry reads as 0; %L1 writes the number with the locale's group
    // separators.
    return QStringLiteral("%L1").arg(table.value(index.column()).value(index.row(), 0));
}

QVariant RcCountersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical) {
        const QString name = rowNames.value(section);
        return name.isEmpty() ? QStringLiteral("ch #%1").arg(section + 1) : name;
    }
    return getDevCountersType(type, section);
}

void RcCountersModel::deviceStatusUpdated(const BaseDevCountersMap &st)
{
    const auto it = st.constFind(type);
    if (it == st.cend() || *it == table)
        return;
    // Compared before the table is replaced, since beginResetModel has to precede a change of rows
    // or columns.
    const bool sameShape = getDimension(*it) == getDimension(table);
    if (!sameShape)
        beginResetModel();
    table = *it;
    if (sameShape) {
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
    } else {
        endResetModel();
    }
}

void RcCountersModel::setCounters(const DeviceIndex &board, const BaseDevCountersMap &st)
{
    // Without this type in the report the table stays, and so must the board it is attributed to.
    if (!st.contains(type))
        return;
    deviceStatusUpdated(st);
    if (board == boardIndex)
        return;
    boardIndex = board;
    emit boardIndexChanged(board);
}

void RcCountersModel::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    QList<QString> names;
    if (!newConfig.deviceConfigs.isEmpty())
        for (const PhysicalTriggerChConfig &ch : newConfig.deviceConfigs.first().kibCoreConfig.channels)
            names << ch.name;
    if (names == rowNames)
        return;
    // Stored even while the table has no rows, so the names are ready when counters arrive.
    rowNames = names;
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}
