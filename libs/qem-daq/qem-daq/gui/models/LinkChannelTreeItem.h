#pragma once
// One node of a link-channel tree: the invisible root, the "All" row, a board row (ch -1) or a
// channel row.

#include "ConfigTreeItem.h"

#include <lib-common/DeviceIndex.h>

struct LinkChannelTreeItem : ConfigTreeItem
{
    explicit LinkChannelTreeItem(const DeviceIndex &boardIndex = DeviceIndex{0, 0}, int channel = -1)
        : index(boardIndex), ch(channel)
    {}

    LinkChannelTreeItem *append(const DeviceIndex &boardIndex, int channel)
    {
        auto *child = new LinkChannelTreeItem(boardIndex, channel);
        child->parent = this;
        children.append(child);
        return child;
    }
    LinkChannelTreeItem *child(int row) const { return static_cast<LinkChannelTreeItem *>(children.at(row)); }

    DeviceIndex index; // null for the root and the "All" row
    int ch = -1;       // -1 for the root, "All" and board rows
};
