/*
 * Picks a board's register blocks by product id, keeping blocks that share an id; an empty id list
 * selects none.
 */
#include "sdb_t.h"

QVector<SdbDevice> sdb_t::filterDevices(const QList<QEM_SDB_ID> &ids) const
{
    return filterDevices(data, ids);
}

QVector<SdbDevice> sdb_t::filterDevices(const SdbData &sdbData, const QList<QEM_SDB_ID> &ids)
{
    QVector<SdbDevice> result;
    for (const SdbDevice &device : sdbData.devices)
        if (ids.contains(device.product.deviceId))
            result.append(device);
    return result;
}
