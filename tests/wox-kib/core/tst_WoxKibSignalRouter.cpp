// The program's wiring in the process: only controllers of kind 0xE6 reach the core, every link is
// logged under its topic, and a run-control request reaches exactly one handler.

#include "WoxKibCore.h"
#include "WoxKibDevice.h"
#include "WoxKibDeviceGlobal.h"
#include "WoxKibSignalRouter.h"
#include "config/WoxKibConfigDispatcher.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedWoxKibBoard.h>

#include <QTemporaryDir>
#include <QtTest>

// Builds the real core, without a window, over simulated boards of several kinds, lets the router
// wire it up, then counts the connections made and sends run requests through them. The one test
// runs in sequence: each stage needs the state reached before it.
class tst_WoxKibSignalRouter : public QObject
{
    Q_OBJECT
private slots:
    void onlyControllersReachTheCoreAndEveryLinkIsLogged();
};

void tst_WoxKibSignalRouter::onlyControllersReachTheCoreAndEveryLinkIsLogged()
{
    // Declared before the core and so destroyed after it: the directory holding the database file
    // still exists while the core is torn down.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The module, the simulated boards and the options belong to the whole process, so they are
    // set before the core is constructed and wired.
    Globals::instance().daqModule = DaqModule::WoxKibProgram;
    registerSimulatedWoxKibBoards();
    FrameworkOptions &options = FrameworkOptions::instance();
    options.noGui = true;
    options.simulate = QStringLiteral("E6:1,E5:2,D8:3,E6:4");
    options.rcPort = 0;
    options.dbPath = dir.filePath(QStringLiteral("db.sqlite"));

    WoxKibCore core;
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    // The router is given the core and its state machine before connectAll(), which makes the
    // links between them.
    router->setReadoutAppCore(&core);
    router->setDeviceMgrFsm(core.fsm);
    router->connectAll();
    const QList<DeviceIndex> controllers{DeviceIndex(0xE6, 1), DeviceIndex(0xE6, 4)};
    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Ready, 20000);
    // The key list must match exactly: from "E6:1,E5:2,D8:3,E6:4" serials 1 and 4 remain, and an
    // extra board fails here just as a missing one does.
    QTRY_COMPARE(core.devices.keys(), controllers);
    QCOMPARE(core.config.deviceConfigs.keys(), controllers);

    WoxKibConfigDispatcher *dispatcher = WoxKibConfigDispatcher::instance();
    QCOMPARE(router->configDispatcher, dispatcher);
    // The base class has a member of the same name, hidden by the derived one. Both pointers must
    // lead to the same dispatcher.
    QCOMPARE(router->ReadoutAppSignalRouter::configDispatcher, static_cast<BaseConfigDispatcher *>(dispatcher));
    // An exact count catches a missing link (0) as well as a doubled one (2), which would deliver
    // each update twice.
    QCOMPARE(dispatcher->connectionCount(&core, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(core.configDb, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(core.configDb, QStringLiteral("ConfigIndexName")), 1);
    DeviceDispatcher *boards = core.deviceDispatcher;
    QCOMPARE(boards->connectionCount(dispatcher, QStringLiteral("DeviceList")), 1);
    for (const DeviceIndex &index : controllers)
        QCOMPARE(boards->connectionCount(core.devices.value(index)->getDevice(), QStringLiteral("HostAddress")), 1);
    // Every subscriber holds the dispatcher's configuration.
    QCOMPARE(core.config, dispatcher->getAppConfigCache());

    // A start request while running reaches one handler: one warning.
    RemoteControlServer *server = core.remoteControlServer;
    emit server->startRequest(RcRunId(QStringLiteral("r"), 1), QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Running, 15000);
    QSignalSpy warnings(&core, &BaseAppCore::runWarningToRc);
    emit server->startRequest(RcRunId(QStringLiteral("r2"), 2), QVariant());
    // Read without waiting, so the request has to be handled before emit returns.
    QCOMPARE(warnings.count(), 1);
    emit server->stopRequest(RcRunId(QStringLiteral("r"), 1), QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(core.fsm->getState(), FsmState::Ready, 15000);
    QCOMPARE(warnings.count(), 1);
}

QTEST_GUILESS_MAIN(tst_WoxKibSignalRouter)
#include "tst_WoxKibSignalRouter.moc"
