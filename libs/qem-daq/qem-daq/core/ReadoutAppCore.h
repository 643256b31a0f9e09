#pragma once
// Core of a readout program: the board dispatcher, the run-control server, the run-logic
// controller and the statuses of the boards, plus the run sequence every program walks through its
// state machine, each giving its own steps as hooks.

#include "BaseAppCore.h"

#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RunLogicMultiStatus.h>

#include <QElapsedTimer>
#include <QFlags>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QVariant>

#include <functional>

class DeviceDispatcher;
struct ProgramConfigIndex;
class QTimer;
class RemoteControlServer;
class RunLogicController;

class ReadoutAppCore : public BaseAppCore
{
    Q_OBJECT

public:
    // What takeConfig does besides following the enabled set and passing the remote-control flag on.
    enum TakeConfigStep {
        AnnounceRunState = 0x1,       // the announcement's "run" entry, before the remote-control flag
        RefreshStreamsOnNewSet = 0x2, // the data-stream interfaces, last, when the enabled set changed
    };
    Q_DECLARE_FLAGS(TakeConfigSteps, TakeConfigStep)

    explicit ReadoutAppCore(QObject *parent = nullptr);
    ~ReadoutAppCore() override;

    DeviceDispatcher *deviceDispatcher = nullptr;
    RemoteControlServer *remoteControlServer = nullptr;
    RunLogicController *runLogicController = nullptr;
    QMap<DeviceIndex, ModularDeviceStatus> deviceStatuses;
    // The start event number of the run being started: the peer's, from an accepted remote start.
    QVariant startEvNum;

    // The state machine: the core's child of that type unless a program says otherwise.
    BaseFsm *getFsm() const override;
    virtual bool isRun() const;
    // Board set hooks, called by the programs' setConfig; nothing by default.
    virtual void addDevice(const DeviceIndex &index);
    virtual void removeDevice(const DeviceIndex &index);
    // Follows a change of the enabled board set: removeDevice (or drop, when given) for every board
    // of oldSet that newSet lacks, then addDevice for every board that newSet adds and hasDevice does
    // not know.
    void followEnabledSet(const QSet<DeviceIndex> &oldSet, const QSet<DeviceIndex> &newSet,
                          const std::function<bool(const DeviceIndex &)> &hasDevice,
                          const std::function<void(const DeviceIndex &)> &drop = {});
    // Refreshes the data-stream interfaces of the core's boards (their dump files).
    void updateDravnetInterfaces();

    // The run-control texts shared by all programs.
    static QString wrongStateText(FsmState expected, FsmState current);
    static QString wrongRunIndexText(const QString &keptRunIndex, const QString &requestRunIndex);
    // True in `expected`; otherwise logs "Application isn't in ..." and sends it to the peer as a run
    // warning for id.
    bool checkRunState(FsmState expected, const RcRunId &id);
    // The same without the log line: the warning goes to the peer alone.
    bool checkRunStateForPeer(FsmState expected, const RcRunId &id);
    // Logs a stop request that names another run than the kept one (the stop goes on).
    void checkStopRunIndex(const RcRunId &id) const;

    // A run is being started, taken or stopped, or the held configuration still says run.
    bool isRunActive() const;
    // How long a quit waits for the run to stop before it quits anyway.
    static constexpr int quitStopTimeoutMs = 15000;

signals:
    // The held configuration towards the configuration dispatcher, after a run step changed its run
    // flags (a core's subscriber side of the configuration subscription).
    void configChanged(const BaseDeviceAppConfig &config) const;
    // Data of the boards that is not kept (a dump file not written), for the window's warning.
    void dataLossWarningChanged(const QString &warning) const;

public slots:
    // The run sequence's step for the entered state (below); a program's override calls it.
    virtual void onFsmStateChange(const FsmState &state, const FsmState &oldState);
    // A board's status for the run logic (its event counts); programs that funnel their boards'
    // statuses through the core call it before setDeviceStatus.
    void setStatus(const ModularDeviceStatus &status);
    virtual void setDeviceStatus(const ModularDeviceStatus &status);
    // The framework's start and stop handlers, used when a program has none of its own: a start
    // only in Ready, a stop only in Running.
    void frameworkStartRequest(const RcRunId &id, const QVariant &startEvNum = QVariant());
    void frameworkStopRequest(const RcRunId &id, const QVariant &stopEvNum = QVariant());
    // The process is to end: a run is stopped through the state machine first, then the quit
    // finishes (QuitRequest::finish).
    void quitAfterRun();
    // A board's dump file could not be written: the text goes to the peer as a run warning and to
    // the window (dataLossWarningChanged).
    void reportDumpWriteFailure(const DeviceIndex &index, const QString &text);
    // The run logic's status: a running run whose every counted limit is reached is stopped
    // through the state machine (Stopping, then Ready by the core's own run steps).
    void setRunLogicStatus(const RunLogicMultiStatus &status);

protected:
    // Stops a run being started or running for a quit.
    void stopRunForQuit();

    // The state machine's state (NotReady without one), and a request to it.
    FsmState currentState() const;
    void requestState(FsmState state);

    // The peer went away (connected before, not now): a run outside Ready is stopped, or ended in
    // Error before it runs.
    void stopRunOnLostPeer(bool wasConnected, bool connected);
    // "Stopping current run" at critical level, then a running run is stopped and any other ends
    // in Error.
    void stopCurrentRun();

    // ---- the run sequence: onFsmStateChange walks it for every program ----

    // When entering Error ends the run (start event number cleared, run flags cleared and sent).
    enum class ErrorEndsRun {
        UnlessFromNotReady, // whenever Error is not the machine's first state
        WhenConfigRuns,     // only while the run configuration says the boards run
    };
    // How a program's runs go; its constructor sets it (setRunSequence).
    struct RunSequence
    {
        // What a start requests: Starting, or Preparing (prepareRun) on the way to it.
        FsmState firstStep = FsmState::Starting;
        // The configuration whose run flags a run sets and clears; none: a run leaves them alone.
        BaseDeviceAppConfig *runConfig = nullptr;
        // Whom the run document names; none: no run document.
        const ProgramConfigIndex *program = nullptr;
        ErrorEndsRun errorEndsRun = ErrorEndsRun::UnlessFromNotReady;
        // The key the calibration steps raise; none: Calibrating and AdcSerDesCalibrating are not walked.
        ConfigKey *calibrationKey = nullptr;
        // "Start completed successfully" and "<old state> completed successfully" in the log.
        bool logsCompletedSteps = true;
    };
    void setRunSequence(const RunSequence &sequence) { m_runSequence = sequence; }

    // Requests the sequence's first step (Starting or Preparing).
    void requestRunStart();

    // The program's steps, each called on entering its state; the sequence then requests the next.
    // Preparing (only with firstStep Preparing): then Starting is requested.
    virtual void prepareRun();
    // Starting, before the run flags are set and Running is requested.
    virtual void beforeRunStart();
    // Running: "Start completed successfully" (logsCompletedSteps) and the run document (program).
    virtual void reportRunStarted();
    // Calibrating and AdcSerDesCalibrating, with the raised key, before Ready is requested.
    virtual void beginCalibration(const ConfigKey &key);
    virtual void beginSerDesCalibration(const ConfigKey &key);

    // ---- steps that every core following its boards and driving its runs takes alike ----

    // A configuration new to the core becomes the held one and the board set follows its enabled
    // set (followEnabledSet), then the steps asked for. False, and nothing done, when it equals the
    // held one.
    bool takeConfig(BaseDeviceAppConfig &held, const BaseDeviceAppConfig &next, TakeConfigSteps steps,
                    const std::function<bool(const DeviceIndex &)> &hasDevice,
                    const std::function<void(const DeviceIndex &)> &drop = {});
    // The announcement's "run" entry ("true" or "false"), and the program announced again.
    void announceRunState(bool run);
    // The program's kind and index from the configuration store in the announcement, announced.
    void announceProgram(const ProgramConfigIndex &program);

    // Makes and wires one board: a standard exception thrown inside make is logged at critical level
    // ("[kind] Error on connect to device: ...") and the program goes on; false then.
    static bool guardDeviceConnect(const DeviceIndex &index, const std::function<void()> &make);

    // A configuration as the run document carries it: empty when it cannot be converted.
    static QJsonObject configJson(const BaseDeviceAppConfig &config);
    // The run document of the kept run to the peer: the configuration and the program's identity.
    void sendRunDocument(const BaseDeviceAppConfig &config, const ProgramConfigIndex &program);

    // A deserializer calibration starts only from Ready; otherwise the warning, and false.
    bool serDesCalibrationAllowed() const;
    // A deserializer calibration asked for: when allowed, the request's mode and result folder are
    // kept (in the core's own members, for its beginSerDesCalibration) and that state requested.
    void requestSerDesCalibration(bool hardMode, const QString &dir, bool &keptHardMode, QString &keptDir);

    // A peer's start: refused outside Ready with the not-in-state warning (logged, and a run warning
    // for the request); in Ready the run takes the request's identity and start event number, and
    // its first step is requested.
    bool acceptRemoteStart(const RcRunId &id, const QVariant &evNum);
    // A peer's stop that always reaches the state machine: a foreign run index and a stop outside
    // Running are reported first.
    void stopOnRemoteRequest(const RcRunId &id);
    // The held configuration with its run flags set (each board's from its enabled flag) or
    // cleared, sent on as configChanged; a core that announces its run state (takeConfig with
    // AnnounceRunState) announces the new one.
    void sendRunFlags(BaseDeviceAppConfig &held, bool run);

private:
    void finishQuitWhenIdle();
    // The sequence's steps on entering a state.
    void endRunOnError(const FsmState &oldState);
    void startRunStep();
    void stopRunStep();
    void calibrationStep(const FsmState &state);
    void logStepCompleted(const FsmState &oldState) const;

    RunSequence m_runSequence;
    bool m_announcesRunState = false; // takeConfig was last asked to announce the run state
    bool m_quitPending = false;
    QTimer *m_quitCheck = nullptr;
    QElapsedTimer m_quitWaiting;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ReadoutAppCore::TakeConfigSteps)
