#pragma once
// The core of qem-ovik2: the configuration committed last, one board object and data-stream
// companion per enabled board, run, calibration and timed-run sequencing through the state
// machine, and the program's announcement with its run state.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RcRunId.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>
#include <qem-daq/rc/TelnetBlockedEvents.h>

#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

class AdcDeviceMgrFsm;
class CalConfigDb;
class OvikDeviceGlobal;
class OvikTelnetRemoteControl;
class ReadoutAppConfigDb;

class OvikCore : public ReadoutAppCore
{
    Q_OBJECT

public:
    // How long a timed run's report waits, after the run, for boards that have not reported
    // their blocked-event count; then the counts that came are reported.
    static constexpr int defaultTimedRunReportTimeoutMs = 5000;

    // Builds the state machine, both databases and, when telnetRcPortSet, the text remote control
    // (loopback, in a thread of its own), then runs the router's wiring and announces the program.
    OvikCore(bool telnetRcPortSet, quint32 telnetRcPort, QObject *parent = nullptr);
    ~OvikCore() override;

    AdcDeviceMgrFsm *fsm = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    CalConfigDb *calConfigDb = nullptr;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, QSharedPointer<OvikDeviceGlobal>> devices;
    ConfigKey calKey = -1;
    bool serDesHardMode = false;
    QString serDesResDir;
    OvikTelnetRemoteControl *telnetRc = nullptr; // ended by its thread controller, never by the core
    bool telnetRunActive = false;
    bool telnetRunPending = false;
    TelnetBlockedEvents blockedEvents;

    bool isRun() const override;
    BaseFsm *getFsm() const override;
    BaseDeviceAppConfig getBaseAppConfig() const override;
    void addDevice(const DeviceIndex &index) override;
    void removeDevice(const DeviceIndex &index) override;

    void setTimedRunReportTimeout(int ms) { m_timedRunReportTimer.setInterval(ms); }
    int timedRunReportTimeout() const { return m_timedRunReportTimer.interval(); }

signals:
    void startOvikCalibration(const ConfigKey &calKey);
    void startAdcSrdDesCalibration(const ConfigKey &calKey, bool hardMode, const QString &resDir);
    void timedRunFinished(const TelnetBlockedEvents &blockedEvents);
    void preRunReset(const QVariant &startEvNum, const RcRunId &rcRunId);
    void preRunCheck();

public slots:
    void setConfig(const ConfigKey &configKey, const BaseDeviceAppConfig &newConfig);
    void performLocalStart();
    void performLocalStop();
    void remoteStartRequest(const RcRunId &runId, const QVariant &startEvNum = QVariant());
    void remoteStopRequest(const RcRunId &runId, const QVariant &stopEvNum = QVariant());
    void remoteStatusUpdated(const RemoteControlServerStatus &status) override;
    void onFsmStateChange(const FsmState &state, const FsmState &oldState) override;
    void setDeviceStatus(const ModularDeviceStatus &status) override;
    void startCalibration_();
    void requestAdcSerDesCalibration(bool hardMode, const QString &dir);
    void startTelnetRun();
    // setRunLogicStatus (the run logic ends a running run) is the framework core's.

protected:
    // Starting: the boards' pre-run reset and check, and the statuses of the last run forgotten.
    void beforeRunStart() override;
    // Running: the log line names the run.
    void reportRunStarted() override;
    void beginCalibration(const ConfigKey &key) override;
    void beginSerDesCalibration(const ConfigKey &key) override;

private:
    // A run started here, not by the peer.
    void markLocalRun();
    void registerMetaTypes();
    // The collection of a timed run's counts: reports when every enabled board has reported.
    void checkTimedRunReport();
    void finishTimedRunReport(bool partial);

    QTimer m_timedRunReportTimer;
};
