#pragma once
// One node of a ConfigTreeModel's tree: its parent and its children in row order, which it owns.
// The models derive their own items from it.

#include <QVector>

struct ConfigTreeItem
{
    ConfigTreeItem() = default;
    ConfigTreeItem(const ConfigTreeItem &) = delete;
    ConfigTreeItem &operator=(const ConfigTreeItem &) = delete;
    virtual ~ConfigTreeItem() { qDeleteAll(children); }

    // The position among the parent's children; 0 for the root.
    int row() const { return parent ? int(parent->children.indexOf(const_cast<ConfigTreeItem *>(this))) : 0; }
    void deleteChildren()
    {
        qDeleteAll(children);
        children.clear();
    }

    ConfigTreeItem *parent = nullptr;
    QVector<ConfigTreeItem *> children;
};
