#pragma once
// The program's signal router: the framework's wiring plus the status publisher's state link. It
// holds the objects that the core's addDevice wires each new board to; without a window the window
// members stay null and their links are skipped.

#include <qem-daq/core/ReadoutAppCore.h> // the base router's inline accessors need the whole class
#include <qem-daq/router/ReadoutAppSignalRouter.h>

#include <QPointer>

class DravnetStatisticWidget;
class HovCore;
class HovHistDialog;
class HovHistModel;
class HovMainWindow;
class HovStatusPublisher;
class HovThresholdModel;

class HovSignalRouter : public ReadoutAppSignalRouter
{
public:
    // The process's router: a function-local static, built on first use.
    static HovSignalRouter *instance();
    // The board kinds this program operates: its board-kind filter, and all that --simulate takes.
    static QSet<DeviceId> boardKinds();

    // Admits boards of kind 0xD8 only; takes the program's configuration dispatcher.
    HovSignalRouter();
    ~HovSignalRouter() override;

    DravnetStatisticWidget *statisticWidget = nullptr;
    QPointer<HovCore> core;
    HovHistDialog *histDialog = nullptr;
    HovHistModel *histModel = nullptr;
    HovMainWindow *mainWindow = nullptr;
    // Lives in its own thread and goes with the core.
    QPointer<HovStatusPublisher> statusPublisher;
    HovThresholdModel *thresholdModel = nullptr;

    void connect_FSM() const override;
    void connect_MainWindow() const override;
};
