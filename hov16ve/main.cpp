// qem-hov16ve: operates the 16-channel counter and histogram units.

#include "HovCore.h"
#include "HovSignalRouter.h"
#include "gui/HovMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/DaqGuiApp.h>
#include <qem-daq/publish/MetricSender.h>

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::Hov16veProgram;

    DaqGuiApp app(argc, argv);
    app.setBoardKinds(HovSignalRouter::boardKinds());
    app.initSingleInstance();

    if (!app.isNoGui()) {
        // The sender exists from here on.
        MetricSender::instance();
        // ---- window path: built before the core, so the router holds it when the core wires up;
        // never deleted, it lives until the process ends ----
        auto *window = new HovMainWindow();
        window->show();
    }

    HovCore core;
    return app.exec();
}
