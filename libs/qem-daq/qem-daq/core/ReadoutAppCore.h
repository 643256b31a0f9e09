#pragma once
// Core of a readout program: the board dispatcher, the run-control server, the run-logic
// controller and the statuses of the boards, plus the framework's own run sequence for a program
// that leaves starting and stopping to it.

#include "BaseAppCore.h"

#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/fsm/FsmState.h>

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QVariant>

#include <functional>

class DeviceDispatcher;
class QTimer;
class RemoteControlServer;
class RunLogicController;

class ReadoutAppCore : public BaseAppCore
{
    Q_OBJECT

public:
    explicit ReadoutAppCore(QObject *parent = nullptr);
    ~ReadoutAppCore() override;

    DeviceDispatcher *deviceDispatcher = nullptr;
    RemoteControlServer *remoteControlServer = nullptr;
    RunLogicController *runLogicController = nullptr;
    QMap<DeviceIndex, ModularDeviceStatus> deviceStatuses;

    // The state machine: the core's child of that type unless a program says otherwise.
    BaseFsm *getFsm() const override;
    virtual bool isRun() const;
    // Board set hooks, called by the programs' setConfig; nothing by default.
    virtual void addDevice(const DeviceIndex &index);
    virtual void removeDevice(const DeviceIndex &index);
    // Follows a change of the enabled board set: removeDevice for every board of oldSet that
    // newSet lacks, then addDevice for every board that newSet adds and hasDevice does not know.
    void followEnabledSet(const QSet<DeviceIndex> &oldSet, const QSet<DeviceIndex> &newSet,
                          const std::function<bool(const DeviceIndex &)> &hasDevice);
    // Refreshes the data-stream interfaces of the core's boards (their dump files).
    void updateDravnetInterfaces();

    // The run-control texts shared by all programs.
    static QString wrongStateText(FsmState expected, FsmState current);
    static QString wrongRunIndexText(const QString &keptRunIndex, const QString &requestRunIndex);
    // True in `expected`; otherwise logs "Application isn't in ..." and sends it to the peer as a run
    // warning for id.
    bool checkRunState(FsmState expected, const RcRunId &id);
    // Logs a stop request that names another run than the kept one (the stop goes on).
    void checkStopRunIndex(const RcRunId &id) const;

    // A run is being started, taken or stopped, or the held configuration still says run.
    bool isRunActive() const;
    // How long a quit waits for the run to stop before it quits anyway.
    static constexpr int quitStopTimeoutMs = 15000;

public slots:
    virtual void onFsmStateChange(const FsmState &state, const FsmState &oldState);
    // A board's status for the run logic (its event counts); programs that funnel their boards'
    // statuses through the core call it before setDeviceStatus.
    void setStatus(const ModularDeviceStatus &status);
    virtual void setDeviceStatus(const ModularDeviceStatus &status);
    // The framework's start and stop handlers, used when a program has none of its own.
    void frameworkStartRequest(const RcRunId &id, const QVariant &startEvNum = QVariant());
    void frameworkStopRequest(const RcRunId &id, const QVariant &stopEvNum = QVariant());
    // The process is to end: a run is stopped through the state machine first, then the quit
    // finishes (QuitRequest::finish).
    void quitAfterRun();

protected:
    // Stops the run for a quit; the framework's stop unless a program has its own.
    virtual void stopRunForQuit();

    // The state machine's state (NotReady without one), and a request to it.
    FsmState currentState() const;
    void requestState(FsmState state);

    // The peer went away (connected before, not now): a run outside Ready is stopped, or ended in
    // Error before it runs.
    void stopRunOnLostPeer(bool wasConnected, bool connected);

private:
    void finishQuitWhenIdle();

    bool m_frameworkRun = false;
    bool m_quitPending = false;
    QTimer *m_quitCheck = nullptr;
    QElapsedTimer m_quitWaiting;
};
