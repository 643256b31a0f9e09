// qem-wox-kib: operates the trigger/readout controllers of experiment Wox.

#include "WoxKibCore.h"
#include "WoxKibSignalRouter.h"
#include "gui/WoxKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/DaqGuiApp.h>
#include <qem-daq/core/MetaTypeOnce.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::WoxKibProgram;
    registerSimulatedWoxKibBoards();

    DaqGuiApp app(argc, argv);
    app.setBoardKinds(WoxKibSignalRouter::boardKinds());
    app.initSingleInstance();

    if (!app.isNoGui()) {
        // ---- window path: built before the core, so the router holds it when the core wires up;
        // never deleted, it lives until the process ends ----
        auto *window = new WoxKibMainWindow();
        WoxKibSignalRouter::instance()->setReadoutAppMainWindow(window);
        window->show();
    }

    WoxKibCore core;
    registerMetaTypeOnce<RunDocument>("RunDocument");
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    router->setReadoutAppCore(&core);
    router->setDeviceMgrFsm(core.fsm);
    router->connectAll();
    return app.exec();
}
