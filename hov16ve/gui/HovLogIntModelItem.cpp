/*
 * Builds and frees the nodes of a row tree; deleting a node or calling clearChildren deletes
 * everything below it.
 */
#include "HovLogIntModelItem.h"

HovLogIntModelItem::HovLogIntModelItem(const DeviceIndex &deviceIndex, int itemId, HovLogIntModelItem *parentItem)
    : index(deviceIndex), id(itemId), parent(parentItem)
{}

HovLogIntModelItem::~HovLogIntModelItem()
{
    clearChildren();
}

HovLogIntModelItem *HovLogIntModelItem::appendChild(const DeviceIndex &deviceIndex, int itemId)
{
    auto *child = new HovLogIntModelItem(deviceIndex, itemId, this);
    children.append(child);
    return child;
}

void HovLogIntModelItem::clearChildren()
{
    qDeleteAll(children);
    children.clear();
}

int HovLogIntModelItem::row() const
{
    // A linear search in the parent's list; the root, having no parent, gives -1.
    return parent ? parent->children.indexOf(const_cast<HovLogIntModelItem *>(this)) : -1;
}
