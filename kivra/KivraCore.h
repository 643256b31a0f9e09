#pragma once
// The core of qem-kivra: the configuration committed last, run and calibration sequencing through
// the state machine, and the answers to the run-control peer. The boards are the board manager's;
// the core reaches them only through its signals.

#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <lib-common/BaseDeviceAppConfig.h>

#include <QLoggingCategory>
#include <QString>
#include <QVariant>

class KivraSystemFsm;
class ReadoutAppConfigDb;
class TarvelDeviceManager;

Q_DECLARE_LOGGING_CATEGORY(lcAppCore)

class KivraCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    explicit KivraCore(QObject *parent = nullptr);
    ~KivraCore() override;

    ReadoutAppConfigDb *configDb = nullptr;
    TarvelDeviceManager *deviceManager = nullptr; // never deleted: lives until the process ends
    KivraSystemFsm *fsm = nullptr;
    BaseDeviceAppConfig appConfig;
    ConfigKey configKey = -1;
    ConfigKey calKey = -1;
    bool serDesHardMode = false;
    QString serDesResDir;

    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;

signals:
    void preRunReset(const QVariant &startEvNum, const RcRunId &rcRunId);
    void startCalibration(const ConfigKey &calKey);
    void startAdcSrdDesCalibration(const ConfigKey &calKey, bool hardMode, const QString &resDir);
    // Never emitted: the core selects no configuration; it lets the selector subscription link it.
    void switch_to_config(const ConfigIndexName &selector) const;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    void setDeserializersControlBuildParams(const DeviceIndex &index, const DeserializersControlBuildParams &bp);
    void setAdcDeviceStatus(const AdcStatus &status);
    void performLocalStart();
    void performLocalStop();
    void performCalibrate();
    void requestAdcSerDesCalibration(bool hardMode, const QString &dir);
    void onRemoteStartRequest(const RcRunId &runId, const QVariant &start_event_number);
    void onRemoteStopRequest(const RcRunId &runId, const QVariant &stop_event_number);
    void remoteStatusUpdated(const RemoteControlServerStatus &status) override;
    void runError(const QString &text = QString());

protected:
    // Starting: the boards' pre-run reset with the start event number and the run identity.
    void beforeRunStart() override;
    void beginCalibration(const ConfigKey &key) override;
    void beginSerDesCalibration(const ConfigKey &key) override;
};
