#pragma once
// The data-stream companion of a Wox trigger/readout controller: the framework's, with its own
// status record; it owns the board object.

#include <qem-daq/device/DravnetVuskDevGlobal.h>

#include <lib-common/ModularDeviceStatus.h>

class WoxKibDevice;

class WoxKibDeviceGlobal : public DravnetVuskDevGlobal
{
public:
    explicit WoxKibDeviceGlobal(WoxKibDevice *device, QObject *parent = nullptr);
    ~WoxKibDeviceGlobal() override;

    ModularDeviceStatus status;
};
