#pragma once
// A table with one row per board, in the order the subclass sets, and a fixed set of columns. The
// subclass says what its cells hold; the rows and their look-ups live here.

#include <lib-common/DeviceIndex.h>

#include <QAbstractTableModel>
#include <QVector>

class DeviceRowTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DeviceRowTableModel(int columnCount, QObject *parent = nullptr);
    ~DeviceRowTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

    // The board of a row; the null index for a row that does not exist.
    DeviceIndex deviceIndexAt(int row) const;
    // The row of a board; -1 when it has none.
    int rowOf(const DeviceIndex &index) const;

protected:
    const QVector<DeviceIndex> &rows() const { return m_rows; }
    // Resets the model when `rows` differ from the shown ones; false when they are the same.
    bool setRows(const QVector<DeviceIndex> &rows);
    // Inside the reset of setRows, after the new rows are in: drop what belonged to rows now gone.
    virtual void rowsReplaced() {}
    // One column of every row changed how it looks.
    void announceColumn(int column);

private:
    const int m_columnCount;
    QVector<DeviceIndex> m_rows;
};
