// qem-kivra: operates the 64-channel waveform digitizer boards.

#include "KivraApp.h"
#include "KivraCore.h"
#include "KivraSignalRouter.h"
#include "KivraWindowWiring.h"
#include "TarvelDeviceManager.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/RunGuard.h>
#include <qem-daq/config/printConfigMap.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/fsm/KivraSystemFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/sim/SimulatedKivraBoard.h>

#include <QDebug>

#include <exception>

namespace {

int runKivra(KivraApp &app)
{
    KivraSignalRouter *router = KivraSignalRouter::instance();
    // ---- window side (kivra-window): main window, combiner and its thread controller ----
    KivraMainWindow *mainWindow = app.isNoGui() ? nullptr : createKivraWindowSide(app.pcbChEnabled, *router);

    int exitCode = 0;
    {
        KivraCore core;
        qRegisterMetaType<RunDocument>("RunDocument");
        router->configDb = core.configDb;
        router->configDispatcher = new ReadoutAppConfigDispatcher(&core);
        router->deviceManager = core.deviceManager;
        router->core = &core;
        router->setReadoutAppCore(&core);
        router->setDeviceMgrFsm(core.fsm);
        router->connectAll();
        core.deviceManager->setObjectName(QStringLiteral("KivraDevMng"));

        core.programDescription.programType = core.configDb->programConfigIndex.programType;
        core.programDescription.programIndex = core.configDb->programConfigIndex.configIndexName.programIndex;
        emit core.updateProgramDescription(core.programDescription);

        exitCode = app.exec();
        destroyKivraWindowSide(mainWindow);
        router->reset();
    }
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    Globals::instance().daqModule = DaqModule::KivraProgram;
    registerSimulatedKivraBoards();

    KivraApp app(argc, argv);
    app.init();
    if (app.isPrintConfig())
        printConfigMap();
    RunGuard::runSingleOrExit();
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
