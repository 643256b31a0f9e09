/*
 * Builds the data-stream companion on a given board and enters the board's index in its status.
 */
#include "WoxKibDeviceGlobal.h"

#include "WoxKibDevice.h"

WoxKibDeviceGlobal::WoxKibDeviceGlobal(WoxKibDevice *device, QObject *parent)
    : DravnetVuskDevGlobal(device, status, parent)
{
    status.index = getDeviceIndex();
}

WoxKibDeviceGlobal::~WoxKibDeviceGlobal() = default;
