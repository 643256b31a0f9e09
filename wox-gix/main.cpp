// qem-wox-gix: operates the trigger logic units of experiment Wox (40-LVDS and 16-SFP kinds).

#include "WoxGixCore.h"
#include "WoxGixSignalRouter.h"
#include "gui/WoxGixMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/DaqGuiApp.h>
#include <qem-daq/core/MetaTypeOnce.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedGixBoard.h>


int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::WoxGixProgram;
    registerSimulatedGixBoards();

    DaqGuiApp app(argc, argv);
    app.setBoardKinds(WoxGixSignalRouter::boardKinds());
    app.initSingleInstance();

    if (!app.isNoGui()) {
        // Built before the core and never deleted: it lives until the process ends.
        auto *window = new WoxGixMainWindow();
        WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
        router->setReadoutAppMainWindow(window);
        window->show();
    }

    WoxGixCore core;
    registerMetaTypeOnce<RunDocument>("RunDocument");

    WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
    router->setReadoutAppCore(&core);
    router->setDeviceMgrFsm(core.fsm);
    router->connectAll();

    return app.exec();
}
