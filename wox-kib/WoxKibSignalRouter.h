#pragma once
// The program's signal router: admits controllers of kind 0xE6 only, holds the objects that the
// core's addDevice wires each new board to, and links the core, the configuration database, the
// configuration dispatcher and the run-control server. Without a window its window members stay
// null and their links are skipped.

#include <qem-daq/core/ReadoutAppCore.h> // the base router's inline accessors need the whole class
#include <qem-daq/router/ReadoutAppSignalRouter.h>

class Ek24TtlIoWidget;
class ReadoutAppConfigDb;
class WoxKibChModel;
class WoxKibConfigDispatcher;
class WoxKibCore;
class WoxKibMainWindow;

class WoxKibSignalRouter : public ReadoutAppSignalRouter
{
public:
    static constexpr DeviceId woxKibKind = 0xE6;

    // The process's router: a function-local static, built on first use.
    static WoxKibSignalRouter *instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    WoxKibSignalRouter();
    ~WoxKibSignalRouter() override;

    ReadoutAppConfigDb *configDb = nullptr;
    // The program's dispatcher; the same object as the base's configDispatcher.
    WoxKibConfigDispatcher *configDispatcher = nullptr;
    WoxKibCore *core = nullptr;
    // ---- window objects: null without a window ----
    WoxKibMainWindow *mainWindow = nullptr;
    WoxKibChModel *chModel = nullptr;
    Ek24TtlIoWidget *ttlIoWidget = nullptr;

    // Also takes the core (a WoxKibCore) and its configuration database.
    void setReadoutAppCore(ReadoutAppCore *core) override;
    // Also takes the window (a WoxKibMainWindow), its channel model and TTL editor.
    void setReadoutAppMainWindow(ReadoutAppMainWindow *window) override;
    // Drops every pointer into a core that goes away.
    void forgetCore(const WoxKibCore *oldCore);

    void connect_FSM() const override;
    void connect_MainWindow() const override;
    void connect_RemoteControlServer() const override;
    void connect_ConfigurationDispatcher() const override;
    void connect_deviceDispatcher() const override;
};
