/*
 * Labels each row with the board that the subclass's deviceIndexOf reports for it, and leaves
 * other headers to QAbstractTableModel.
 */
#include "DeviceIndexTableModel.h"

DeviceIndexTableModel::DeviceIndexTableModel(QObject *parent) : QAbstractTableModel(parent) {}

DeviceIndexTableModel::~DeviceIndexTableModel() = default;

DeviceIndexTableModel::ColumnState DeviceIndexTableModel::defaultColumnState() const
{
    // An empty map has no entry for any column, so all of them start shown.
    return {};
}

QVariant DeviceIndexTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        const DeviceIndex board = deviceIndexOf(section);
        return board.isNull() ? QVariant() : QVariant(board.toString());
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
