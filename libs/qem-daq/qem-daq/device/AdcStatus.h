#pragma once
// The status of one 64-channel digitizer board: the framework's board status, the last reading of
// its one-wire sensor array, and the key of the configuration its board object holds written.

#include <lib-common/ConfigKey.h>
#include <qem-daq/device/modules/OneWireArrayModule.h>

#include <lib-common/ModularDeviceStatus.h>

#include <QMetaType>

#include <optional>

struct AdcStatus : ModularDeviceStatus
{
    AdcStatus() = default;
    explicit AdcStatus(const DeviceIndex &board) { index = board; }

    // Empty when the last reading gave nothing.
    std::optional<OneWireArrayStatus> oneWireArray;
    // Present only while the board object's configuration cache is valid.
    std::optional<ConfigKey> configKey;
};

inline bool operator==(const AdcStatus &a, const AdcStatus &b)
{
    return static_cast<const ModularDeviceStatus &>(a) == static_cast<const ModularDeviceStatus &>(b)
        && a.oneWireArray == b.oneWireArray && a.configKey == b.configKey;
}
inline bool operator!=(const AdcStatus &a, const AdcStatus &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(AdcStatus)
