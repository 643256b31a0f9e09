/*
 * Keeps the latest matching status that the board object emits; without a device nothing is
 * connected.
 */
#include "HovDeviceGlobal.h"

#include "HovDevice.h"

HovDeviceGlobal::HovDeviceGlobal(HovDevice *device, QObject *parent) : DravnetVuskDevGlobal(device, status, parent)
{
    if (device)
        connect(device, &HovDevice::statusUpdated, this, &HovDeviceGlobal::statusUpdated);
}

HovDeviceGlobal::~HovDeviceGlobal() = default;

void HovDeviceGlobal::statusUpdated(const HovStatus &newStatus)
{
    // Only deviceId and serial have to match, not the whole index.
    if (newStatus.index.deviceId != getDeviceIndex().deviceId || newStatus.index.serial != getDeviceIndex().serial)
        return;
    status = newStatus;
}
