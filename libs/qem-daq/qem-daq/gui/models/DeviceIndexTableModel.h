#pragma once
// A table whose rows are boards. The board status table shows such models beside its own columns
// (DeviceStatusTableView::addSourceModel), each row beside the row of the same board: the view
// finds a board's row with rowOf. A source says which of its columns start hidden.

#include <lib-common/DeviceIndex.h>

#include <QAbstractTableModel>
#include <QMap>

class DeviceIndexTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Column -> shown; a column without an entry is shown.
    using ColumnState = QMap<int, bool>;

    explicit DeviceIndexTableModel(QObject *parent = nullptr);
    ~DeviceIndexTableModel() override;

    // The board of a row; the null index for a row that does not exist.
    virtual DeviceIndex deviceIndexOf(int row) const = 0;
    // The row of a board; when it has none, -1 or a row past the last (rowCount() or more).
    virtual int rowOf(const DeviceIndex &index) const = 0;
    virtual ColumnState defaultColumnState() const;

    // Vertical: the board's kind and serial; horizontal: the column number from 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};
