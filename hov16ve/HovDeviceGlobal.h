#pragma once
// The data-stream companion of a counter and histogram unit: owns the board object and keeps the
// board's latest status.

#include "HovStatus.h"

#include <qem-daq/device/DravnetVuskDevGlobal.h>

class HovDevice;

class HovDeviceGlobal : public DravnetVuskDevGlobal
{
    Q_OBJECT
public:
    explicit HovDeviceGlobal(HovDevice *device, QObject *parent = nullptr);
    ~HovDeviceGlobal() override;

    const HovStatus &getHovStatus() const { return status; }

public slots:
    // Keeps a status of this companion's own board; any other is ignored.
    void statusUpdated(const HovStatus &status);

private:
    HovStatus status;
};
