#pragma once
// The counter program's core: follows the enabled boards (one board object and one data-stream
// companion each), wires every new board to the rest of the program, sends the run document when a
// run is running, reacts when the run-control peer goes away, and turns board statuses into
// metrics. Its runs go the framework's sequence without run flags or step lines.

#include "HovStatus.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QMap>
#include <QSharedPointer>

class DravnetDeviceMgrFsm;
class HovDeviceGlobal;
class HovStatusPublisher;
class ReadoutAppConfigDb;

class HovCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    explicit HovCore(QObject *parent = nullptr);
    ~HovCore() override;

    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;
    void addDevice(const DeviceIndex &index) override;
    void sendRunDocument();

    DravnetDeviceMgrFsm *fsm = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, QSharedPointer<HovDeviceGlobal>> devices;
    HovStatusPublisher *publisher = nullptr; // runs in its own thread; reached by signals only
    RemoteControlServerStatus remoteStatus;

signals:
    // The subscriber side of the selector subscription; never emitted (configChanged is the
    // framework core's).
    void switch_to_config(const ConfigIndexName &conf) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void statusUpdated(const HovStatus &status);
    void configSelectorChanged(const ConfigIndexName &conf) override;
    bool sendMetrics(const HovStatus &status);
    void onRemoteStatusUpdated(const RemoteControlServerStatus &status);
};
