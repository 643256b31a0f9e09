/*
 * Builds and frees the tree nodes; deleting one frees its whole subtree through clearChildren.
 */
#include "HovModelItem.h"

HovModelItem::HovModelItem(const DeviceIndex &deviceIndex, int itemId, HovModelItem *parentItem)
    : index(deviceIndex), id(itemId), parent(parentItem)
{}

HovModelItem::~HovModelItem()
{
    clearChildren();
}

HovModelItem *HovModelItem::appendChild(const DeviceIndex &deviceIndex, int itemId)
{
    auto *child = new HovModelItem(deviceIndex, itemId, this);
    children.append(child);
    return child;
}

void HovModelItem::clearChildren()
{
    qDeleteAll(children);
    children.clear();
}

int HovModelItem::row() const
{
    // indexOf needs the list's non-const pointer type; the search is linear in the siblings.
    return parent ? parent->children.indexOf(const_cast<HovModelItem *>(this)) : -1;
}
