/*
 * Maps a two-level tree onto a flat list of boards without a node object per row. Each index
 * carries in its internal id which level it is on and, for a channel, which board it belongs to.
 * index writes that id, and parent, rowCount, deviceIndexOf and channelOf read it back.
 */
#include "DeviceChannelTreeModel.h"

namespace {

// Zero marks a board row, which is why channel rows store their board's row plus one: board 0
// would otherwise look the same as the mark.
constexpr quintptr boardRowId = 0;

} // namespace

DeviceChannelTreeModel::DeviceChannelTreeModel(int columnCount, QObject *parent)
    : QAbstractItemModel(parent), m_columnCount(columnCount)
{}

DeviceChannelTreeModel::~DeviceChannelTreeModel() = default;

QModelIndex DeviceChannelTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, boardRowId);
    // A channel row carries its board's row + 1.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex DeviceChannelTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == boardRowId)
        return QModelIndex();
    // A channel under board row 2 has id 3, which leads back to row 2. The parent is in column 0,
    // the column that has children.
    return createIndex(int(child.internalId() - 1), 0, boardRowId);
}

int DeviceChannelTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_boards.size();
    // Channel rows have no children. The last test covers an index whose board row is beyond the
    // present list.
    if (parent.internalId() != boardRowId || parent.column() != 0 || parent.row() >= m_boards.size())
        return 0;
    return m_boards.at(parent.row()).channels;
}

int DeviceChannelTreeModel::columnCount(const QModelIndex &) const
{
    return m_columnCount;
}

DeviceIndex DeviceChannelTreeModel::deviceIndexOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return DeviceIndex();
    // A board row is its own answer; a channel row takes it from the id. The range test below
    // turns a stale row into the null index.
    const int boardRow = index.internalId() == boardRowId ? index.row() : int(index.internalId() - 1);
    return boardRow >= 0 && boardRow < m_boards.size() ? m_boards.at(boardRow).index : DeviceIndex();
}

int DeviceChannelTreeModel::channelOf(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() != boardRowId ? index.row() : -1;
}

QModelIndex DeviceChannelTreeModel::boardIndex(const DeviceIndex &board, int column) const
{
    // A linear search; an unknown board gives an invalid index, which callers must test.
    for (int row = 0; row < m_boards.size(); ++row)
        if (m_boards.at(row).index == board)
            return index(row, column);
    return QModelIndex();
}
