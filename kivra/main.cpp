// qem-kivra: operates the 64-channel waveform digitizer boards.

#include "KivraApp.h"
#include "KivraCore.h"
#include "KivraSignalRouter.h"
#include "KivraStartup.h"
#include "KivraWindowWiring.h"

#include <lib-common/Globals.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include <QDebug>

#include <exception>

namespace {

int runKivra(KivraApp &app)
{
    KivraSignalRouter *router = KivraSignalRouter::instance();
    // ---- window side: main window, combiner and its thread controller ----
    KivraMainWindow *mainWindow = app.isNoGui() ? nullptr : createKivraWindowSide(app.pcbChEnabled, *router);

    KivraCore core;
    wireKivraCore(core, *router);
    const int exitCode = app.exec();
    destroyKivraWindowSide(mainWindow);
    router->reset();
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::KivraProgram;
    registerSimulatedKivraBoards();

    KivraApp app(argc, argv);
    app.setBoardKinds(KivraSignalRouter::boardKinds());
    app.initSingleInstance();
    // Run documents carry the configuration as JSON, with or without a window.
    registerKivraConfigConverters();

    try {
        return runKivra(app);
    } catch (const std::exception &e) {
        qCritical().noquote() << QStringLiteral("Exception: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        qCritical().noquote() << QStringLiteral("Unknown exception");
    }
    return 1;
}
