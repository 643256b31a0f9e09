#pragma once
// The board manager of qem-kivra: follows the enabled-device list, makes a board object and its
// data-stream companion for every board that becomes enabled, wires both through the router,
// drops the companions of boards no longer enabled, hands each board the host address that the
// device dispatcher learns, and funnels the boards' status and deserializer build parameters.

#include <qem-daq/device/AdcDeviceProxy.h>
#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>

#include <lib-common/DeviceIndex.h>

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QSharedPointer>

class TarvelDeviceManager : public QObject
{
    Q_OBJECT
public:
    explicit TarvelDeviceManager(QObject *parent = nullptr);
    ~TarvelDeviceManager() override;

    // One companion per board enabled now, by board index.
    QMap<DeviceIndex, QSharedPointer<AdcDeviceProxy>> companions;

public slots:
    void setHostAddress(const DeviceIndex &index, const QHostAddress &address, int ttl);
    void setDevices(const DeviceIndexEnabledMap &deviceList);

signals:
    void adcStatusUpdated(const AdcStatus &status);
    void deserializersControlBpUpdated(const DeviceIndex &index, const DeserializersControlBuildParams &bp);

private:
    void addDevice(const DeviceIndex &index);
};
