#pragma once
// The core of qem-wox-kib: the held configuration, one board object and data-stream companion per
// enabled controller, the run sequence through the state machine (Preparing numbers and resets the
// data streams, Starting sets the run flags, Running sends the run document), the answers to the
// run-control peer and the reaction when the peer is lost.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QMap>
#include <QSharedPointer>
#include <QVariant>

class DravnetDeviceMgrFsm;
class ReadoutAppConfigDb;
class WoxKibDevice;
class WoxKibDeviceGlobal;

class WoxKibCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    // The first data-stream sequence number of a run, and the least one.
    static constexpr int firstDravnetSeqNum = 100;
    // The sequence number of the run after `previous`: previous + 1, at least 100; past the largest
    // value it starts again at 100.
    static int nextDravnetSeqNum(int previous);

    explicit WoxKibCore(QObject *parent = nullptr);
    ~WoxKibCore() override;

    DravnetDeviceMgrFsm *fsm = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, QSharedPointer<WoxKibDeviceGlobal>> devices;
    RemoteControlServerStatus remoteStatus;
    int dravnetSeqNum = 0;

    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;
    void addDevice(const DeviceIndex &index) override;
    void removeDevice(const DeviceIndex &index) override;

signals:
    void preRunReset(const QVariant &startEvNum);
    void dravnetResetAll(int seqNum) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void performLocalStart();
    void performLocalStop();
    void onRemoteStartRequest(const RcRunId &newRunId, const QVariant &startEvNum);
    void onRemoteStopRequest(const RcRunId &newRunId, const QVariant &stopEvNum);
    void remoteStatusUpdated(const RemoteControlServerStatus &status) override;

protected:
    // Preparing: the next data-stream sequence number to the state machine and every stream reset.
    void prepareRun() override;
    // Starting: the boards' pre-run reset, before the run flags are set.
    void beforeRunStart() override;
    // Connects a board that the core has just created (the companion owns the board already).
    virtual void connectDevice(WoxKibDeviceGlobal *companion, WoxKibDevice *board);
};
