#pragma once
// The wiring of qem-ovik2: the framework's connections, then the program's between the core, the
// state machine, the configuration dispatcher, both databases, the run-control server, the device
// dispatcher, the text remote control and (with a GUI) the main window. Every link whose object is
// absent is skipped, so one wiring serves GUI and no-GUI runs.

#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QPointer>

class CalConfigDb;
class OvikCore;
class OvikMainWindow;
class OvikTelnetRemoteControl;
class ReadoutAppConfigDb;

class OvikSignalRouter : public ReadoutAppSignalRouter
{
public:
    // The process's router: built on first use, destroyed at exit.
    static OvikSignalRouter *instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    OvikSignalRouter();
    ~OvikSignalRouter() override;

    QPointer<ReadoutAppConfigDb> configDb;
    // Set by the main window's constructor; stays null without a GUI, and every window link below
    // is then skipped.
    OvikMainWindow *mainWindow = nullptr;
    QPointer<OvikCore> core;
    QPointer<OvikTelnetRemoteControl> telnetRc;
    QPointer<CalConfigDb> calConfigDb;

    void connectAll() const override;
    void connect_FSM() const override;
    void connect_MainWindow() const override;
    void connect_RemoteControlServer() const override;
    void connect_ConfigurationDispatcher() const override;
    void connect_Core() const override;
    void connect_deviceDispatcher() const override;

private:
    void connectTelnetRemoteControl() const;
};
