/*
 * Gives the framework companion a status record that follows the board through matching updates.
 */
#include "AdcDeviceProxy.h"

#include "ModularVuskDevice.h"

AdcDeviceProxy::AdcDeviceProxy(ModularVuskDevice *device, QObject *parent)
    : DravnetVuskDevGlobal(device, status, parent), status(device ? device->getDeviceIndex() : DeviceIndex())
{}

AdcDeviceProxy::~AdcDeviceProxy() = default;

void AdcDeviceProxy::deviceStatusUpdated(const AdcStatus &devSt)
{
    if (devSt.index != getDeviceIndex())
        return;
    // This assigns the base part alone; each field that AdcStatus adds needs its own line below.
    static_cast<ModularDeviceStatus &>(status) = devSt;
    status.oneWireArray = devSt.oneWireArray;
    status.configKey = devSt.configKey;
}
