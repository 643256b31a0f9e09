#pragma once
// The signal router of qem-yit-kib: the framework's wiring plus the links of the core, the
// configuration store, the configuration dispatcher, the run-control server and the window. It is
// also the registry of the program's objects that the core's addDevice wires every new board to;
// without a window the window members stay null (the counters models empty) and their links are
// skipped.

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/core/ReadoutAppCore.h> // the base router's inline accessors need the whole class
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QMap>
#include <QPointer>

class RcCountersModel;
class YitKibCore;
class YitKibDeviceChModel;
class YitKibMainWindow;

class YitKibSignalRouter : public ReadoutAppSignalRouter
{
public:
    // The process's router: a function-local static, built on first use.
    static YitKibSignalRouter &instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    // Admits boards of kind 0xE3 only; takes the program's configuration dispatcher.
    YitKibSignalRouter();
    ~YitKibSignalRouter() override;

    QPointer<YitKibCore> core;
    QPointer<ReadoutAppConfigDb> configDb;
    QPointer<YitKibMainWindow> mainWindow;
    QPointer<YitKibDeviceChModel> chModel;
    // By counters type (DevCountersTypes 1, 2, 3); entered by the counters dialog.
    QMap<int, QPointer<RcCountersModel>> countersModels;

    // Also takes the core (a YitKibCore), its run-control server, board dispatcher and
    // configuration store.
    void setReadoutAppCore(ReadoutAppCore *core) override;
    // Forgets the core and what came with it.
    void releaseCore();
    // Also takes the window (a YitKibMainWindow), its discovery dialog, configuration manager and
    // channel model.
    void setReadoutAppMainWindow(ReadoutAppMainWindow *window) override;
    // Links the configuration dispatcher with the window's spill, RC-trigger and channel editors,
    // both ways.
    void connectTriggerEditors(YitKibMainWindow *window) const;

    void connect_MainWindow() const override;
    void connect_RemoteControlServer() const override;
    void connect_ConfigurationDispatcher() const override;
};
