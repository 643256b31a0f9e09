/*
 * Hands the core's objects to the router and has it wire them, then announces the program type and
 * index held by the configuration database.
 */
#include "KivraStartup.h"

#include "KivraCore.h"
#include "KivraSignalRouter.h"
#include "TarvelDeviceManager.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/fsm/KivraSystemFsm.h>
#include <qem-daq/rc/RunDocument.h>

void wireKivraCore(KivraCore &core, KivraSignalRouter &router)
{
    qRegisterMetaType<RunDocument>("RunDocument");
    router.configDb = core.configDb;
    router.configDispatcher = new ReadoutAppConfigDispatcher(&core);
    router.deviceManager = core.deviceManager;
    router.core = &core;
    router.setReadoutAppCore(&core);
    router.setDeviceMgrFsm(core.fsm);
    // Works from the pointers stored above; one still unset at this point loses its links without
    // an error.
    router.connectAll();
    core.deviceManager->setObjectName(QStringLiteral("KivraDevMng"));

    core.programDescription.programType = core.configDb->programConfigIndex.programType;
    core.programDescription.programIndex = core.configDb->programConfigIndex.configIndexName.programIndex;
    // Emitted after the wiring, because a signal reaches only receivers that are already
    // connected.
    emit core.updateProgramDescription(core.programDescription);
}
