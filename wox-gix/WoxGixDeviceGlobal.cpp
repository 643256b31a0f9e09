/*
 * Builds the companion around a board and, once the base class is ready, enters the device index
 * in the companion's own status record.
 */
#include "WoxGixDeviceGlobal.h"

#include "WoxGixDevice.h"

WoxGixDeviceGlobal::WoxGixDeviceGlobal(WoxGixDevice *device, QObject *parent)
    : DravnetVuskDevGlobal(device, status, parent)
{
    status.index = getDeviceIndex();
}

WoxGixDeviceGlobal::~WoxGixDeviceGlobal() = default;
