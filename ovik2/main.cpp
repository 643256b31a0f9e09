// qem-ovik2: operates the time-and-charge digitizer boards.

#include "OvikApp.h"
#include "OvikCore.h"
#include "OvikMainWindow.h"
#include "OvikSignalRouter.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>

#include <lib-common/Globals.h>

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    registerSimulatedOvikBoards();

    OvikApp app(argc, argv);
    app.setBoardKinds(OvikSignalRouter::boardKinds());
    app.initSingleInstance();

    // Without the no-GUI flag the main window is made before the core, so the
    // core's wiring finds it (its constructor hands it to the router).
    OvikMainWindow *mainWindow = nullptr;
    if (!app.isNoGui()) {
        mainWindow = new OvikMainWindow();
        mainWindow->show();
    }

    OvikCore core(app.telnetRcPortSet, app.telnetRcPort);
    const int exitCode = app.exec();
    delete mainWindow;
    return exitCode;
}
