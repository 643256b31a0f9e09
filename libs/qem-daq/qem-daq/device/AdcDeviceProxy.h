#pragma once
// The data-stream companion of a 64-channel digitizer board: the framework's companion with a
// mirror of the board's last status (the record the stream code reads) and a path for host
// addresses that the board manager sends through a queued connection.

#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>

#include <QHostAddress>

class AdcDeviceProxy : public DravnetVuskDevGlobal
{
    Q_OBJECT
public:
    // Takes ownership of the board object (see DravnetVuskDevGlobal).
    explicit AdcDeviceProxy(ModularVuskDevice *device, QObject *parent = nullptr);
    ~AdcDeviceProxy() override;

    AdcStatus status;

public slots:
    // Copies the status of this companion's board; a status of another board is ignored.
    void deviceStatusUpdated(const AdcStatus &devSt);

signals:
    void proxySetHostAddress(const DeviceIndex &index, const QHostAddress &address, int ttl);
};
