#pragma once
// The data-stream companion of a time-and-charge digitizer board; it owns the board object.

#include "OvikDevice.h"

#include <qem-daq/device/DravnetVuskDevGlobal.h>

#include <lib-common/ModularDeviceStatus.h>

class OvikDeviceGlobal : public DravnetVuskDevGlobal
{
    Q_OBJECT
public:
    OvikDeviceGlobal(OvikDevice *device, QObject *parent = nullptr);
    ~OvikDeviceGlobal() override;

    ModularDeviceStatus status;

public slots:
    // Before a run: reports a board that cannot stream (not connected).
    void preRunCheck();
};
