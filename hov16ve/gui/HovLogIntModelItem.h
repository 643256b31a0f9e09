#pragma once
// One node of the log-integral table: the root (null board, id -1), a board row (id -1) or a
// histogram row (its id). A node owns its children.

#include <lib-common/DeviceIndex.h>

#include <QVector>

struct HovLogIntModelItem
{
    DeviceIndex index;
    int id = -1;
    HovLogIntModelItem *parent = nullptr;
    QVector<HovLogIntModelItem *> children;

    HovLogIntModelItem(const DeviceIndex &deviceIndex, int itemId, HovLogIntModelItem *parentItem);
    ~HovLogIntModelItem();
    HovLogIntModelItem(const HovLogIntModelItem &) = delete;
    HovLogIntModelItem &operator=(const HovLogIntModelItem &) = delete;

    HovLogIntModelItem *appendChild(const DeviceIndex &deviceIndex, int itemId);
    void clearChildren();
    int row() const;
};
