#pragma once
// Watches a run against the run logic of the common configuration: armed on entering Running,
// reset on leaving it. The time limit is measured from arming; the event count of each board from
// its first status with an event number in this run, the run's count being the smallest of them.
// Every change of the status is announced with runLogicStatusChanged.

#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RunLogicMultiStatus.h>

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTimer>

class RunLogicController : public QObject
{
    Q_OBJECT

public:
    explicit RunLogicController(QObject *parent = nullptr);

    RunLogicMultiStatus status() const { return m_status; }
    RunLogicConfig runLogicConfig() const { return m_config; }
    bool allFinished() const { return m_status.allFinished(); }

signals:
    void runLogicStatusChanged(const RunLogicMultiStatus &status) const;

public slots:
    void setConfig(const ConfigKey &configKey, const BaseDeviceAppConfig &config);
    void onFsmStateChange(const FsmState &state, const FsmState &oldState);
    void setDeviceStatus(const ModularDeviceStatus &status);

private:
    void arm();
    void reset();
    void scheduleTick();
    void update();
    quint64 eventsCounted() const;

    RunLogicConfig m_config;
    bool m_armed = false;
    QElapsedTimer m_runTime;
    QTimer m_tick;
    QMap<DeviceIndex, quint64> m_firstEvNum;
    QMap<DeviceIndex, quint64> m_lastEvNum;
    RunLogicMultiStatus m_status;
};
