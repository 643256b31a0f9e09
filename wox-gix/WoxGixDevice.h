#pragma once
// The board object of one trigger logic unit (40-LVDS, kind 0xE4, or 16-SFP, kind 0xE5). Register
// access, status reads and configuration writes are the framework's; the unit adds the report of
// its start-up TTL input/output setting at every connection and the pre-run reset.

#include <lib-common/GixTtlIoControlConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/device/ModularVuskDevice.h>

#include <QVariant>

class WoxGixDevice : public ModularVuskDevice
{
    Q_OBJECT

public:
    static constexpr DeviceId Gix40LvdsKind = 0xE4;
    static constexpr DeviceId Gix16SfpKind = 0xE5;

    explicit WoxGixDevice(const DeviceIndex &index, QObject *parent = nullptr);
    ~WoxGixDevice() override;

    ModularDeviceStatus status;

signals:
    // The start-up words of the unit's first TTL input/output control module.
    void ttlIoStartupCfg(const DeviceIndex &index, const GixTtlIoControlConfig &cfg) const;

public slots:
    void preRunReset(const QVariant &startEvNum);
    void on_deviceConnected() override;
};
