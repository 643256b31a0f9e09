#pragma once
// Device lists and configurations written as their boards: {board, enabled} pairs, or the boards
// that a configuration enables.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DeviceIndex.h>

#include <QVector>

#include <initializer_list>
#include <utility>

inline DeviceIndexEnabledMap deviceListOf(std::initializer_list<std::pair<DeviceIndex, bool>> boards)
{
    DeviceIndexEnabledMap list;
    for (const auto &[index, enabled] : boards)
        list.insert(index, DeviceIndexEnabled(index, enabled));
    return list;
}

inline BaseDeviceAppConfig configEnabling(const QVector<DeviceIndex> &boards)
{
    BaseDeviceAppConfig config;
    for (const DeviceIndex &board : boards)
        config.findDevice(board).enabled = true;
    return config;
}
