#pragma once
// A tree of boards with their channels: one row per board, in the order the subclass sets, and
// under it one row per channel, over a fixed set of columns. Only column 0 has children. The
// subclass says what the cells hold; the shape of the tree and its look-ups live here.

#include <lib-common/DeviceIndex.h>

#include <QAbstractItemModel>
#include <QVector>

class DeviceChannelTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit DeviceChannelTreeModel(int columnCount, QObject *parent = nullptr);
    ~DeviceChannelTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

    // The board of a row (board or channel row); the null index for an invalid one.
    DeviceIndex deviceIndexOf(const QModelIndex &index) const;
    // -1 for a board row.
    int channelOf(const QModelIndex &index) const;
    QModelIndex boardIndex(const DeviceIndex &board, int column = 0) const;

protected:
    struct Board
    {
        DeviceIndex index;
        int channels = 0;
        bool operator==(const Board &other) const { return index == other.index && channels == other.channels; }
    };

    const QVector<Board> &boards() const { return m_boards; }
    // Between beginResetModel and endResetModel.
    void setBoards(const QVector<Board> &boards) { m_boards = boards; }

private:
    const int m_columnCount;
    QVector<Board> m_boards;
};
