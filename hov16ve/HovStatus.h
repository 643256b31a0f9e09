#pragma once
// Status of one counter and histogram unit: the framework's board status followed by the blocks
// only this family reports. Every block starts empty; readers test it before use.

#include <qem-daq/device/modules/HovStatusBlocks.h>

#include <lib-common/ModularDeviceStatus.h>

#include <QMetaType>

#include <optional>

struct HovStatus : ModularDeviceStatus
{
    std::optional<Ddr3StreamFifoStatus> ddr3StreamFifoStatus;
    std::optional<HovInputStatus> inputStatus;
    std::optional<HovCycleStatus> cycleStatus;
    std::optional<HovHistStatus> histStatus;
};

bool operator==(const HovStatus &a, const HovStatus &b);
inline bool operator!=(const HovStatus &a, const HovStatus &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(HovStatus)
