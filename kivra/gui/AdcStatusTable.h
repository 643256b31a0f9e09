#pragma once
// The rows of the digitizer program's status table: one entry per enabled board, in board order,
// holding the board's last status.

#include <qem-daq/device/AdcStatus.h>

#include <QMap>

struct AdcStatusTableEntry
{
    ModularDeviceStatus status;
    std::optional<OneWireArrayStatus> oneWireArray;
    std::optional<ConfigKey> configKey;
};

struct AdcStatusTable
{
    QMap<DeviceIndex, AdcStatusTableEntry> entries;
};
