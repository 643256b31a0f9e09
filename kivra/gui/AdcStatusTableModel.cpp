#include "AdcStatusTableModel.h"

AdcStatusTableModel::AdcStatusTableModel(QObject *parent) : DeviceIndexTableModel(parent) {}

AdcStatusTableModel::~AdcStatusTableModel() = default;

int AdcStatusTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.entries.size();
}

int AdcStatusTableModel::columnCount(const QModelIndex &) const
{
    return 0;
}

QVariant AdcStatusTableModel::data(const QModelIndex &, int) const
{
    return QVariant();
}

QVariant AdcStatusTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QVariant();
    return DeviceIndexTableModel::headerData(section, orientation, role);
}

DeviceIndex AdcStatusTableModel::deviceIndexOf(int row) const
{
    if (row < 0 || row >= m_table.entries.size())
        return DeviceIndex();
    return std::next(m_table.entries.cbegin(), row).key();
}

int AdcStatusTableModel::rowOf(const DeviceIndex &index) const
{
    // A board without an entry is placed after the last entry: the number of entries.
    const auto it = m_table.entries.constFind(index);
    return int(std::distance(m_table.entries.cbegin(), it));
}

DeviceIndexTableModel::ColumnState AdcStatusTableModel::defaultColumnState() const
{
    return {};
}

void AdcStatusTableModel::setDeviceList(const DeviceIndexEnabledMap &map)
{
    beginResetModel();
    const QSet<DeviceIndex> enabled = map.getEnabled();
    const QList<DeviceIndex> keys = m_table.entries.keys();
    const QSet<DeviceIndex> held(keys.cbegin(), keys.cend());
    for (const DeviceIndex &board : held - enabled)
        m_table.entries.remove(board);
    for (const DeviceIndex &board : enabled - held)
        m_table.entries.insert(board, AdcStatusTableEntry());
    endResetModel();
}

void AdcStatusTableModel::updateAdcStatus(const AdcStatus &status)
{
    const auto it = m_table.entries.find(status.index);
    if (it == m_table.entries.end())
        return;
    it->status = status;
    it->oneWireArray = status.oneWireArray;
    it->configKey = status.configKey;
    // No dataChanged: without columns of its own there is no cell to announce (and no valid index to
    // name one); the framework view shows the status through its own columns.
}
