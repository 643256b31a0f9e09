#pragma once
// The data-stream companion of one trigger logic unit: the framework's, with its own status record.
// It owns the board object handed to it.

#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>

class WoxGixDevice;

class WoxGixDeviceGlobal : public DravnetVuskDevGlobal
{
    Q_OBJECT

public:
    explicit WoxGixDeviceGlobal(WoxGixDevice *device, QObject *parent = nullptr);
    ~WoxGixDeviceGlobal() override;

    ModularDeviceStatus status;
};
