#pragma once
// One node of a link-channel tree: the invisible root, the "All" row, a board row (ch -1) or a
// channel row. An item owns its children.

#include <lib-common/DeviceIndex.h>

#include <QVector>

struct LinkChannelTreeItem
{
    LinkChannelTreeItem(const DeviceIndex &boardIndex = DeviceIndex{0, 0}, int channel = -1,
                        LinkChannelTreeItem *parentItem = nullptr)
        : index(boardIndex), ch(channel), parent(parentItem)
    {}
    ~LinkChannelTreeItem() { qDeleteAll(children); }
    LinkChannelTreeItem(const LinkChannelTreeItem &) = delete;
    LinkChannelTreeItem &operator=(const LinkChannelTreeItem &) = delete;

    LinkChannelTreeItem *append(const DeviceIndex &boardIndex, int channel)
    {
        children.append(new LinkChannelTreeItem(boardIndex, channel, this));
        return children.last();
    }
    int row() const { return parent ? parent->children.indexOf(const_cast<LinkChannelTreeItem *>(this)) : 0; }

    DeviceIndex index; // null for the root and the "All" row
    int ch = -1;       // -1 for the root, "All" and board rows
    LinkChannelTreeItem *parent = nullptr;
    QVector<LinkChannelTreeItem *> children;
};
