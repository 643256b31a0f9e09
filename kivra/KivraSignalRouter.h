#pragma once
// The wiring of qem-kivra: the framework's connections, then the program's between the core, the
// state machine, the configuration database and dispatcher, the board manager, the run-control
// server, discovery, the monitor event combiner and (with a GUI) the main window, its widgets and
// dialogs. Every link whose object is absent is skipped, so one wiring serves GUI and no-GUI runs.

#include <qem-daq/router/ReadoutAppSignalRouter.h>

class AdcCalibrationDialog;
class KivraCore;
class KivraMainWindow;
class MonitorEventCombiner;
class ReadoutAppConfigDb;
class TarvelDeviceManager;

class KivraSignalRouter : public ReadoutAppSignalRouter
{
public:
    // The process's router: built on first use, destroyed at exit.
    static KivraSignalRouter *instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    KivraSignalRouter();
    ~KivraSignalRouter() override;

    // Set by the entry function and never owned; the window, the calibration dialog and the
    // combiner stay null without a GUI, and every link to them is then skipped. The configuration
    // dispatcher is the base's configDispatcher.
    KivraCore *core = nullptr;
    KivraMainWindow *mainWindow = nullptr;
    ReadoutAppConfigDb *configDb = nullptr;
    TarvelDeviceManager *deviceManager = nullptr;
    MonitorEventCombiner *monitorCombiner = nullptr;
    AdcCalibrationDialog *calibrationDialog = nullptr;

    // Forgets every object (the objects' owner goes first, as in the tests).
    void reset();

    void connectAll() const override;
    void connect_FSM() const override;
    void connect_MainWindow() const override;
    void connect_RemoteControlServer() const override;
    void connect_ConfigurationDispatcher() const override;
    void connect_deviceDispatcher() const override;

private:
    void connectDiscovery() const;
};
