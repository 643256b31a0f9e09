#pragma once
// The framework's wiring of a readout program: state machine, core, configuration dispatcher,
// board dispatcher, run-control server, discovery and boards. A program's router derives from it,
// calls each connect function of this class first and then adds its own links; every link whose
// object is absent (no window, no publisher) is skipped, so one wiring serves GUI and no-GUI runs.

#include "BaseSignalRouter.h"

#include <QList>
#include <QPointer>

class BaseConfigDispatcher;
class BaseFsm;
class DeviceDispatcher;
class DeviceMgrFsm;
class ReadoutAppCore;
class ReadoutAppMainWindow;
class RemoteControlServer;
class QObject;

class ReadoutAppSignalRouter : public BaseSignalRouter
{
public:
    ReadoutAppSignalRouter();
    ~ReadoutAppSignalRouter() override;

    BaseConfigDispatcher *configDispatcher = nullptr;
    RemoteControlServer *remoteControlServer = nullptr;
    DeviceMgrFsm *deviceMgrFsm = nullptr;
    DeviceDispatcher *deviceDispatcher = nullptr;
    QObject *discoverDialog = nullptr;
    QObject *configurationManager = nullptr;
    // The run logic ends a running run once every limit it counts is reached (the core's
    // setRunLogicStatus): set by the programs whose window offers the run-logic limits.
    bool runLogicEndsRuns = false;

    // A program's router overrides both to take its own members from the window or the core too,
    // so that every entry function hands them over the same way.
    virtual void setReadoutAppMainWindow(ReadoutAppMainWindow *window);
    // Also takes the core's board dispatcher and run-control server where none is set yet.
    virtual void setReadoutAppCore(ReadoutAppCore *core);
    void setDeviceMgrFsm(DeviceMgrFsm *fsm);
    ReadoutAppMainWindow *readoutAppMainWindow() const { return m_mainWindow; }
    ReadoutAppCore *readoutAppCore() const;

    void connectAll() const override;
    void connect_FSM() const override;
    void connect_MainWindow() const override;
    void connect_RemoteControlServer() const override;
    void connect_ConfigurationDispatcher() const override;
    void connect_Core() const override;
    void connect_device(const DravnetVuskDevGlobal *companion, const ModularVuskDevice *board) const override;
    void connect_deviceDispatcher() const override;
    // The core's announcements to PnpDiscovery; a core that has announced nothing once the wiring
    // is done is announced then, under its store's program index.
    void connect_PnpServer() const override;

    // The lowest kind of the board-kind filter: the kind of the boards `--simulate N` creates.
    DeviceId simulationKind() const;
    // The kinds of the boards `--simulate N` creates, in turn: the lowest kind unless a program of
    // several kinds says otherwise.
    virtual QList<DeviceId> simulationKinds() const;

    // The exit code of a program whose run-control port cannot be opened (as for a bad option).
    static constexpr int runControlExitCode = 2;

private:
    void endWithoutRunControl() const;
    void connectMissingRemoteControl() const;
    void connectDiscovery() const;
    void createSimulatedBoards() const;
    void scheduleFirstDeliveries() const;
    void scheduleWindowSettingsLoad() const;

    ReadoutAppMainWindow *m_mainWindow = nullptr;
    QPointer<ReadoutAppCore> m_core;
};
