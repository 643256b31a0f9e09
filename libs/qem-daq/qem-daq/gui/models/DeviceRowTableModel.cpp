/*
 * Holds an ordered list of boards as table rows and answers look-ups both ways between row and
 * board. A subclass replaces the list through setRows, which resets the model and calls
 * rowsReplaced so that data kept per board can follow.
 */
#include "DeviceRowTableModel.h"

DeviceRowTableModel::DeviceRowTableModel(int columnCount, QObject *parent)
    : QAbstractTableModel(parent), m_columnCount(columnCount)
{}

DeviceRowTableModel::~DeviceRowTableModel() = default;

int DeviceRowTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no tree below its cells, so a valid parent has no rows.
    return parent.isValid() ? 0 : m_rows.size();
}

int DeviceRowTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

DeviceIndex DeviceRowTableModel::deviceIndexAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : DeviceIndex();
}

int DeviceRowTableModel::rowOf(const DeviceIndex &index) const
{
    return m_rows.indexOf(index);
}

bool DeviceRowTableModel::setRows(const QVector<DeviceIndex> &rows)
{
    if (rows == m_rows)
        return false;
    beginResetModel();
    m_rows = rows;
    // Called before endResetModel, so the subclass has dropped its old data by the time views read
    // again.
    rowsReplaced();
    endResetModel();
    return true;
}

void DeviceRowTableModel::announceColumn(int column)
{
    // Without rows the lower corner would be row -1, and there is nothing to redraw.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, column), index(m_rows.size() - 1, column));
}
