/*
 * Maps a tree of HovModelItem objects onto Qt model indexes, with each index carrying a pointer to
 * its item. The root is owned here and stands for the invalid index, so its children are the
 * top-level rows. Because indexes hold raw pointers, a derived model must change the items within
 * a model reset.
 */
#include "HovTreeModel.h"

HovTreeModel::HovTreeModel(QObject *parent) : QAbstractItemModel(parent), rootItem(new HovModelItem({0, 0}, -1, nullptr))
{}

HovTreeModel::~HovTreeModel()
{
    delete rootItem;
}

HovModelItem *HovTreeModel::itemOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<HovModelItem *>(index.internalPointer()) : nullptr;
}

QModelIndex HovTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    HovModelItem *parentItem = parent.isValid() ? itemOf(parent) : rootItem;
    if (!parentItem || row >= parentItem->children.size())
        return QModelIndex();
    return createIndex(row, column, parentItem->children.at(row));
}

QModelIndex HovTreeModel::parent(const QModelIndex &index) const
{
    HovModelItem *item = itemOf(index);
    // The root is never given out as a parent: a top-level row answers with the invalid index, as
    // index() and rowCount() expect.
    if (!item || !item->parent || item->parent == rootItem)
        return QModelIndex();
    HovModelItem *parentItem = item->parent;
    if (!parentItem->parent)
        return createIndex(0, 0, parentItem);
    return createIndex(parentItem->row(), 0, parentItem);
}

int HovTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid()) {
        // Children hang on column 0 only, which is also the column parent() answers with.
        if (parent.column() != 0)
            return 0;
        HovModelItem *item = itemOf(parent);
        return item ? item->children.size() : 0;
    }
    return rootItem->children.size();
}
