#pragma once
// The status of one trigger/readout controller: the framework's board status followed by its
// physical-trigger status (spill status and counter tables).

#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/PhysicalTriggerStatus.h>

#include <QMetaType>

struct YitKibStatus : ModularDeviceStatus, PhysicalTriggerStatus
{
    YitKibStatus() = default;
    explicit YitKibStatus(const DeviceIndex &board) { index = board; }
};

Q_DECLARE_METATYPE(YitKibStatus)
