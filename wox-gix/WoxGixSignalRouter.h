#pragma once
// The signal router of qem-wox-gix: the framework's wiring plus the program's links between the
// state machine, the window, the core, the configuration store and dispatcher, the trigger models
// and the TTL editors. It admits the two kinds of trigger logic unit only. The core's addDevice
// reads its members; without a window the window members stay null and their links are skipped.

#include <qem-daq/core/ReadoutAppCore.h> // the base router's inline accessors need the whole class
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QPointer>

class Gix16SfpModel;
class Gix40LvdsModel;
class GixTtlIoWidget;
class ReadoutAppConfigDb;
class WoxGixConfigDispatcher;
class WoxGixCore;
class WoxGixMainWindow;

class WoxGixSignalRouter : public ReadoutAppSignalRouter
{
public:
    // The process's router: a function-local static, built on first use.
    static WoxGixSignalRouter *instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    WoxGixSignalRouter();
    ~WoxGixSignalRouter() override;

    QPointer<ReadoutAppConfigDb> configDb;
    WoxGixConfigDispatcher *configDispatcher = nullptr;
    QPointer<WoxGixCore> core;
    // The window's objects; null without a window.
    WoxGixMainWindow *mainWindow = nullptr;
    Gix16SfpModel *gix16SfpModel = nullptr;
    Gix40LvdsModel *gix40LvdsModel = nullptr;
    GixTtlIoWidget *ttlIo16SfpWidget = nullptr;
    GixTtlIoWidget *ttlIo40LvdsWidget = nullptr;

    // Also takes the core (a WoxGixCore) and its configuration database.
    void setReadoutAppCore(ReadoutAppCore *core) override;
    // Also takes the window (a WoxGixMainWindow), its two models and both TTL editors.
    void setReadoutAppMainWindow(ReadoutAppMainWindow *window) override;

    void connect_FSM() const override;
    void connect_MainWindow() const override;
    void connect_ConfigurationDispatcher() const override;

    // `--simulate N` makes units of both kinds in turn, 40-LVDS first.
    QList<DeviceId> simulationKinds() const override;
};
