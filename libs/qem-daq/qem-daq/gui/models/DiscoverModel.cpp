/*
 * Merges two inputs, the discovery cache and the device list, into one sorted set of board rows.
 * Either setter stores its input and calls rebuild, while data looks each cell up in the two maps
 * by the row's board. A ticked box goes from setData to setDeviceEnabled, which changes the stored
 * list, updates the cell and then reports the list.
 */
#include "DiscoverModel.h"

#include <QSet>

#include <algorithm>

DiscoverModel::DiscoverModel(QObject *parent) : DeviceRowTableModel(ColumnCount, parent) {}

DiscoverModel::~DiscoverModel() = default;

QVariant DiscoverModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const DeviceIndex board = rows().at(index.row());
    const auto heard = m_cache.constFind(board);
    const bool seen = heard != m_cache.cend();
    // value() reads without inserting, so showing a board known only from discovery doesn't add it
    // to the list.
    if (role == Qt::CheckStateRole && index.column() == EnabledColumn)
        return m_deviceList.value(board).enabled ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case DeviceColumn:
        return board.getDeviceIdName();
    case SerialColumn:
        return board.getSerialStr();
    case AddressColumn:
        return seen ? QStringLiteral("%1:%2").arg(heard->hostAddress.toString()).arg(heard->port) : QString();
    case NameColumn:
        return seen ? heard->systemName : QString();
    case FirmwareColumn:
        return seen ? heard->firmwareVersion : QString();
    case SeenColumn:
        return seen ? tr("online") : tr("not seen");
    default:
        return QVariant();
    }
}

QVariant DiscoverModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return DeviceRowTableModel::headerData(section, orientation, role);
    switch (section) {
    case DeviceColumn:
        return tr("Device");
    case SerialColumn:
        return tr("Serial");
    case EnabledColumn:
        return tr("Enabled");
    case AddressColumn:
        return tr("Address");
    case NameColumn:
        return tr("Name");
    case FirmwareColumn:
        return tr("Firmware");
    case SeenColumn:
        return tr("Discovery");
    default:
        return QVariant();
    }
}

Qt::ItemFlags DiscoverModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = DeviceRowTableModel::flags(index);
    // A locked check box is drawn greyed; the board's other columns stay as they are.
    if (index.isValid() && index.column() == EnabledColumn)
        result = m_editable ? result | Qt::ItemIsUserCheckable : result & ~Qt::ItemIsEnabled;
    return result;
}

bool DiscoverModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != EnabledColumn
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only Qt::Checked, 2, enables the board; a partial check, 1, counts as off.
    return setDeviceEnabled(rows().at(index.row()), value.toInt() == Qt::Checked);
}

bool DiscoverModel::setDeviceEnabled(const DeviceIndex &index, bool enabled)
{
    if (!m_editable || !index.isValid() || !rows().contains(index))
        return false;
    // A board known only from discovery gets its entry here. A new entry carries a default index,
    // so the index is filled in below.
    DeviceIndexEnabled &entry = m_deviceList[index];
    entry.index = index;
    if (entry.enabled == enabled)
        return true;
    entry.enabled = enabled;
    const int row = rowOf(index);
    emit dataChanged(this->index(row, EnabledColumn), this->index(row, EnabledColumn), {Qt::CheckStateRole});
    // Sent last, when list and cell already agree. A receiver that hands the same list back to
    // setDeviceList ends at the equality test there, so no loop arises.
    emit deviceListChanged(m_deviceList);
    return true;
}

void DiscoverModel::setEditable(bool editable)
{
    if (m_editable == editable)
        return;
    m_editable = editable;
    // The flags of this column depend on m_editable, so views have to be told to draw its boxes
    // again.
    announceColumn(EnabledColumn);
}

void DiscoverModel::setLldpCache(const LldpInfoCache &cache)
{
    if (cache == m_cache)
        return;
    m_cache = cache;
    rebuild();
}

void DiscoverModel::setDeviceList(const DeviceIndexEnabledMap &list)
{
    if (list == m_deviceList)
        return;
    m_deviceList = list;
    rebuild();
}

// The set drops boards named by both inputs: a cache of A and B with a list of B and C gives A, B,
// C. It has no order of its own, hence the sort.
void DiscoverModel::rebuild()
{
    QSet<DeviceIndex> boards;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        if (it.key().isValid())
            boards.insert(it.key());
    for (auto it = m_deviceList.cbegin(); it != m_deviceList.cend(); ++it)
        if (it.key().isValid())
            boards.insert(it.key());
    QVector<DeviceIndex> sorted(boards.cbegin(), boards.cend());
    std::sort(sorted.begin(), sorted.end());
    // A false from setRows is taken as the same rows as before. Their cells may still differ, for
    // example after a new firmware version in the cache, so the whole table is announced; without
    // rows there is no valid index to announce.
    if (!setRows(sorted) && !sorted.isEmpty())
        emit dataChanged(index(0, 0), index(sorted.size() - 1, ColumnCount - 1));
}
