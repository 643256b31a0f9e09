#pragma once
// One node of the board trees of the histogram, threshold and log-integral tables: the root (null
// board, id -1), a board row (its board, id -1) or a row under a board (its board, the histogram or
// channel id).
// A node owns its children.

#include <lib-common/DeviceIndex.h>

#include <QVector>

struct HovModelItem
{
    DeviceIndex index;
    int id = -1;
    HovModelItem *parent = nullptr;
    QVector<HovModelItem *> children;

    HovModelItem(const DeviceIndex &deviceIndex, int itemId, HovModelItem *parentItem);
    ~HovModelItem();
    HovModelItem(const HovModelItem &) = delete;
    HovModelItem &operator=(const HovModelItem &) = delete;

    HovModelItem *appendChild(const DeviceIndex &deviceIndex, int itemId);
    void clearChildren();
    // Position among the parent's children; -1 for the root or a detached node.
    int row() const;
};
