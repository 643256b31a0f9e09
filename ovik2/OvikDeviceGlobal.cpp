/*
 * Gives the stream companion its board's index and, before a run, logs a warning if the board is
 * missing or not connected; the check does not hold the run back.
 */
#include "OvikDeviceGlobal.h"

#include <QDebug>

OvikDeviceGlobal::OvikDeviceGlobal(OvikDevice *device, QObject *parent) : DravnetVuskDevGlobal(device, status, parent)
{
    status.index = device ? device->getDeviceIndex() : DeviceIndex();
}

OvikDeviceGlobal::~OvikDeviceGlobal() = default;

void OvikDeviceGlobal::preRunCheck()
{
    const ModularVuskDevice *device = getDevice();
    if (!device || !device->isConnected())
        qWarning().noquote() << QStringLiteral("[%1] Pre-run check: device not connected").arg(getDeviceIndex().toString());
}
