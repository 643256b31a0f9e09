#pragma once
// The core of qem-wox-gix: the configuration committed last, one board object and data-stream
// companion per enabled trigger logic unit, the run sequence through the state machine with the
// run flags and the run document, the run-control peer's start and stop requests, and the
// reaction to losing the peer.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QMap>
#include <QSharedPointer>
#include <QVariant>

class DeviceMgrFsm;
class ReadoutAppConfigDb;
class WoxGixDevice;
class WoxGixDeviceGlobal;

class WoxGixCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    // Creates the state machine, then the configuration store, both as children.
    explicit WoxGixCore(QObject *parent = nullptr);
    ~WoxGixCore() override;

    DeviceMgrFsm *fsm = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, QSharedPointer<WoxGixDeviceGlobal>> devices;
    RemoteControlServerStatus remoteStatus;

    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;
    void addDevice(const DeviceIndex &index) override;
    void removeDevice(const DeviceIndex &index) override;

signals:
    void preRunReset(const QVariant &startEvNum);

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void performLocalStart();
    void performLocalStop();
    void remoteStartRequest(const RcRunId &newRunId, const QVariant &startEvNum = QVariant());
    void remoteStopRequest(const RcRunId &newRunId, const QVariant &stopEvNum = QVariant());
    void remoteStatusUpdated(const RemoteControlServerStatus &status) override;

protected:
    // Preparing: the run flags cleared and sent, then the boards' pre-run reset.
    void prepareRun() override;
    // Wires a new board to the router's objects; a standard exception thrown here leaves the board
    // out of the set.
    virtual void connectDevice(WoxGixDeviceGlobal *companion, WoxGixDevice *board);
};
