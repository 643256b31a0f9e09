#pragma once
// A board's self-description as the board object reads it at connection: the header with its list of
// register blocks, each naming its product id and byte address range.

#include "QemSdbIds.h"

#include <lib-common/StatusBlocks.h>

#include <QList>
#include <QVector>

struct sdb_t
{
    SdbData data;

    // The blocks whose product id is in ids, in the order the board lists them.
    QVector<SdbDevice> filterDevices(const QList<QEM_SDB_ID> &ids) const;
    static QVector<SdbDevice> filterDevices(const SdbData &data, const QList<QEM_SDB_ID> &ids);

    bool isEmpty() const { return data.devices.isEmpty(); }
};
