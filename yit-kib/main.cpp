// qem-yit-kib: operates the trigger/readout controllers of experiment Yit.

#include "YitKibApp.h"
#include "YitKibCore.h"
#include "YitKibSignalRouter.h"
#include "YitKibStatus.h"
#include "gui/YitKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/core/MetaTypeOnce.h>
#include <qem-daq/discovery/LldpInfo.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedYitKibBoard.h>

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    registerSimulatedYitKibBoards();

    YitKibApp app(argc, argv);
    app.setBoardKinds(YitKibSignalRouter::boardKinds());
    app.initSingleInstance();

    if (!app.isNoGui()) {
        // ---- window path: built before the core (its counters dialog builds the router); never
        // deleted, it lives until the process ends ----
        auto *window = new YitKibMainWindow();
        YitKibSignalRouter::instance().connectTriggerEditors(window);
        YitKibSignalRouter::instance().setReadoutAppMainWindow(window);
        window->show();
    }

    YitKibCore core;
    registerMetaTypeOnce<LldpInfoCache>("LldpInfoCache");
    registerMetaTypeOnce<RunDocument>("RunDocument");
    qRegisterMetaType<YitKibStatus>("YitKibStatus");

    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    router.setReadoutAppCore(&core);
    router.setDeviceMgrFsm(core.fsm);
    router.connectAll();

    core.announceProgram();
    return app.exec();
}
