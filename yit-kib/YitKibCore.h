#pragma once
// The core of qem-yit-kib: run sequencing through the state machine (local and remote starts and
// stops, the run flags of every step, the run document), the reaction to the run-control peer, the
// set of boards (one board object and data-stream companion per enabled board) and their status,
// with a run error for a board lost during a run.

#include "YitKibStatus.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigIndexName.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QMap>
#include <QSharedPointer>
#include <QVariant>

class DravnetDeviceMgrFsm;
class KibDeviceGlobal;
class ReadoutAppConfigDb;

class YitKibCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    explicit YitKibCore(QObject *parent = nullptr);
    ~YitKibCore() override;

    DravnetDeviceMgrFsm *fsm = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, QSharedPointer<KibDeviceGlobal>> devices;
    QMap<DeviceIndex, YitKibStatus> deviceStatuses;
    RemoteControlServerStatus remoteStatus;

    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;
    void addDevice(const DeviceIndex &index) override;
    void removeDevice(const DeviceIndex &index) override;

    // Puts the configuration store's program kind and index into the program description and
    // announces it.
    void announceProgram();

signals:
    void preRunReset(const QVariant &startEvNum) const;
    // The subscriber side of the selector subscription; never emitted.
    void switch_to_config(const ConfigIndexName &conf) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void performLocalStart();
    void performLocalStop();
    void remoteStartRequest(const RcRunId &newRunId, const QVariant &startEvNum);
    void remoteStopRequest(const RcRunId &newRunId, const QVariant &stopEvNum);
    void onRemoteStatusUpdated(const RemoteControlServerStatus &status);
    void deviceStatusUpdated(const YitKibStatus &status);

protected:
    // Preparing: the run flags cleared and sent, then the boards' pre-run reset.
    void prepareRun() override;
};
