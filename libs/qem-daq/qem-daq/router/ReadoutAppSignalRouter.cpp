/*
 * Links the core, state machine, run-control server, dispatchers, discovery and window of a
 * readout program. The setters and public pointers must be filled before connectAll(), which runs
 * the base's steps, stops there if run control cannot listen, and otherwise queues the first
 * deliveries, fills in missing start and stop links and lets boards in. Links between long-lived
 * objects are made once, while connect_device() adds those of a single board. Much of the order
 * matters: some work is queued so that it runs only after all wiring is done.
 */
#include "ReadoutAppSignalRouter.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/AbstractConfigDb.h>
#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/discovery/PnpDiscovery.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/router/ReadoutAppWindowWiring.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>

#include <algorithm>

ReadoutAppSignalRouter::ReadoutAppSignalRouter() = default;
ReadoutAppSignalRouter::~ReadoutAppSignalRouter() = default;

void ReadoutAppSignalRouter::setReadoutAppMainWindow(ReadoutAppMainWindow *window)
{
    m_mainWindow = window;
}

void ReadoutAppSignalRouter::setReadoutAppCore(ReadoutAppCore *core)
{
    m_core = core;
    // A null core clears m_core alone; a dispatcher or server taken from an earlier core stays
    // set.
    if (!core)
        return;
    if (!deviceDispatcher)
        deviceDispatcher = core->deviceDispatcher;
    if (!remoteControlServer)
        remoteControlServer = core->remoteControlServer;
}

// m_core is a QPointer, so this gives null once the core has been destroyed.
ReadoutAppCore *ReadoutAppSignalRouter::readoutAppCore() const
{
    return m_core;
}

void ReadoutAppSignalRouter::setDeviceMgrFsm(DeviceMgrFsm *fsm)
{
    deviceMgrFsm = fsm;
}

DeviceId ReadoutAppSignalRouter::simulationKind() const
{
    // 0 stands for "no kind", which simulationKinds() turns into an empty list. Without this test
    // the end iterator of an empty set would be dereferenced.
    if (deviceIdFilter.isEmpty())
        return 0;
    // A QSet has no fixed order, so the minimum is what makes the choice repeatable: a filter of 7
    // and 3 gives 3.
    return *std::min_element(deviceIdFilter.cbegin(), deviceIdFilter.cend());
}

QList<DeviceId> ReadoutAppSignalRouter::simulationKinds() const
{
    const DeviceId kind = simulationKind();
    return kind == 0 ? QList<DeviceId>() : QList<DeviceId>{kind};
}

void ReadoutAppSignalRouter::connectAll() const
{
    // The dispatcher gets the filter before any link is made. A filter set on the router after
    // connectAll() is not passed on.
    if (deviceDispatcher)
        deviceDispatcher->setDeviceIdFilter(deviceIdFilter);
    BaseSignalRouter::connectAll();
    // The attempt to listen was made inside the base's connectAll(), by
    // connect_RemoteControlServer(), so its outcome is known here. A program with no server at all
    // carries on.
    if (remoteControlServer && !remoteControlServer->isListening()) {
        endWithoutRunControl();
        return;
    }
    // Queued before the boards that discovery finds join the list: the stored configuration is
    // delivered first (a delivery after them would drop them until discovery's next round).
    scheduleFirstDeliveries();
    // Has to follow the base's connectAll(): only then are the links made by a program's overrides
    // there to be found.
    connectMissingRemoteControl();
    connectDiscovery();
    createSimulatedBoards();
    scheduleWindowSettingsLoad();
}

void ReadoutAppSignalRouter::endWithoutRunControl() const
{
    // The experiment reaches the program through run control: without it the program ends, before
    // any board is created or configured (the listen failure above names the address and port).
    qCritical().noquote() << RemoteControlServer::unavailableText(runControlExitCode);
    // A program's router may have queued the stores' deliveries already: none reaches the state machine.
    if (ReadoutAppCore *core = m_core)
        for (AbstractConfigDb *db : core->findChildren<AbstractConfigDb *>())
            db->dropFirstDelivery();
    // QCoreApplication::exit() does nothing before the event loop runs, and the wiring may come
    // earlier than that. Queued, the call waits for the loop and then ends it with the exit code.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(runControlExitCode); }, Qt::QueuedConnection);
}

void ReadoutAppSignalRouter::connect_Core() const
{
    ReadoutAppCore *core = m_core;
    if (!core)
        return;
    if (RemoteControlServer *server = remoteControlServer) {
        // Qt::UniqueConnection, here and below, keeps a second wiring from doubling a link and so
        // delivering a signal twice.
        QObject::connect(core, &BaseAppCore::runWarningToRc, server, &RemoteControlServer::sendRunWarning, Qt::UniqueConnection);
        QObject::connect(core, &BaseAppCore::runErrorToRc, server, &RemoteControlServer::sendRunError, Qt::UniqueConnection);
        QObject::connect(core, &BaseAppCore::runDocumentToRc, server, &RemoteControlServer::sendRunDocument, Qt::UniqueConnection);
        QObject::connect(core, &BaseAppCore::remoteControlAllowedChanged, server, &RemoteControlServer::allowRemoteControl,
                         Qt::UniqueConnection);
        // The signal tells the server of later changes; the present value has to be handed over
        // once by hand.
        server->allowRemoteControl(core->isRemoteControlAllowed());
    }
    if (configDispatcher && core->runLogicController)
        QObject::connect(configDispatcher, &BaseConfigDispatcher::configChanged, core->runLogicController,
                         &RunLogicController::setConfig, Qt::UniqueConnection);
    // The configuration always feeds the run-logic controller, but its status reaches the core
    // here only when the program lets limits end runs.
    if (runLogicEndsRuns && core->runLogicController)
        QObject::connect(core->runLogicController, &RunLogicController::runLogicStatusChanged, core,
                         &ReadoutAppCore::setRunLogicStatus, Qt::UniqueConnection);
}

// Should run once per state machine: Qt::UniqueConnection does not work with lambdas, so a second
// run would give the server each state twice.
void ReadoutAppSignalRouter::connect_FSM() const
{
    DeviceMgrFsm *fsm = deviceMgrFsm;
    if (!fsm)
        return;
    // The peer hears of a state before anything the core sends on entering it (the run document).
    if (RemoteControlServer *server = remoteControlServer)
        QObject::connect(fsm, &BaseFsm::stateChanged, server, [server](FsmState state) { server->setState(state); });
    if (ReadoutAppCore *core = m_core) {
        QObject::connect(fsm, &BaseFsm::stateChanged, core, &ReadoutAppCore::onFsmStateChange, Qt::UniqueConnection);
        // Connected after the core, so with direct calls the core has handled a state before the
        // run logic sees it.
        if (core->runLogicController)
            QObject::connect(fsm, &BaseFsm::stateChanged, core->runLogicController, &RunLogicController::onFsmStateChange,
                             Qt::UniqueConnection);
    }
    if (configDispatcher)
        QObject::connect(configDispatcher, &BaseConfigDispatcher::configChanged, fsm, &DeviceMgrFsm::setConfig,
                         Qt::UniqueConnection);
    if (deviceDispatcher)
        deviceDispatcher->subscribeDevices(fsm);
}

void ReadoutAppSignalRouter::connect_MainWindow() const
{
    connectReadoutAppMainWindow(*this);
}

void ReadoutAppSignalRouter::connect_RemoteControlServer() const
{
    if (RemoteControlServer *server = remoteControlServer) {
        // Linked before listen(), so that a status the server emits while it starts to listen
        // reaches the core.
        if (ReadoutAppCore *core = m_core)
            QObject::connect(server, &RemoteControlServer::connectionStatusUpdated, core, &BaseAppCore::remoteStatusUpdated,
                             Qt::UniqueConnection);
        // A server that already listens is left as it is. A failure is not handled here:
        // connectAll() asks isListening() again after all the steps.
        if (!server->isListening())
            server->listen();
    }
}

// Empty because the dispatcher's links are made beside their receivers, in connect_Core(),
// connect_FSM() and connect_device().
void ReadoutAppSignalRouter::connect_ConfigurationDispatcher() const {}

// Empty as well: the state machine subscribes to boards in connect_FSM(), and discovery is
// attached in connectDiscovery(), after the listen check.
void ReadoutAppSignalRouter::connect_deviceDispatcher() const {}

void ReadoutAppSignalRouter::connect_PnpServer() const
{
    ReadoutAppCore *core = m_core;
    if (!core)
        return;
    PnpDiscovery *pnp = PnpDiscovery::instance();
    QObject::connect(core, &BaseAppCore::updateProgramDescription, pnp, &PnpDiscovery::updateMyProgramDescription,
                     Qt::UniqueConnection);
    QObject::connect(core, &BaseAppCore::closeProgram, pnp, &PnpDiscovery::closeMyProgram, Qt::UniqueConnection);
    // Every announcement says where run control listens.
    if (RemoteControlServer *server = remoteControlServer) {
        // While the server does not listen, a null address is passed on with the status.
        const auto tell = [server, pnp](const RemoteControlServerStatus &status) {
            pnp->setRunControl(server->isListening() ? server->serverAddress() : QHostAddress(), status);
        };
        QObject::connect(server, &RemoteControlServer::statusUpdated, pnp, tell);
        // Called once directly, as the signal covers only later status changes.
        tell(server->status());
    }
    // Queued, so that a core which announces itself during the wiring comes first; the description
    // then exists and nothing is sent here. With the core as context, the call is dropped if the
    // core is destroyed before it runs.
    QMetaObject::invokeMethod(
        core,
        [core, pnp] {
            if (pnp->description())
                return;
            // Only a direct child counts as the program's store. Without one, the program index
            // keeps the value it has.
            if (const auto *db = core->findChild<ReadoutAppConfigDb *>(QString(), Qt::FindDirectChildrenOnly))
                core->programDescription.programIndex = db->programConfigIndex.configIndexName.programIndex;
            // Reaches PnpDiscovery through the connection made above, so that link must exist
            // before this runs.
            emit core->updateProgramDescription(core->programDescription);
        },
        Qt::QueuedConnection);
}

// Either pointer may be null: the companion's links and the board's are made independently. Call
// it once per board, since the lambda links at the end would otherwise be doubled.
void ReadoutAppSignalRouter::connect_device(const DravnetVuskDevGlobal *companion, const ModularVuskDevice *board) const
{
    if (companion)
        if (ReadoutAppCore *core = readoutAppCore())
            QObject::connect(companion, &DravnetVuskDevGlobal::dumpWriteFailed, core,
                             &ReadoutAppCore::reportDumpWriteFailure, Qt::UniqueConnection);
    // One dump file per board and run: the companion learns where each run begins.
    if (companion && deviceMgrFsm)
        QObject::connect(deviceMgrFsm, &BaseFsm::stateChanged, companion, &DravnetVuskDevGlobal::onRunStateChanged,
                         Qt::UniqueConnection);
    if (!board)
        return;
    if (BaseConfigDispatcher *dispatcher = configDispatcher) {
        // The link comes before the forward, so that whatever the dispatcher emits from
        // forwardDeviceConfig() already finds the board connected.
        QObject::connect(dispatcher, &BaseConfigDispatcher::deviceConfigChanged, board, &ModularVuskDevice::setDeviceConfig,
                         Qt::UniqueConnection);
        dispatcher->forwardDeviceConfig(board);
    }
    if (m_mainWindow && m_mainWindow->adcSerDesCalDialog)
        QObject::connect(board, &ModularVuskDevice::adcSerDesCalibrated, m_mainWindow->adcSerDesCalDialog,
                         &AdcSerDesCalDialog::setCalibrationResult, Qt::UniqueConnection);
    if (DeviceMgrFsm *fsm = deviceMgrFsm) {
        // Both signals end in one call that differs in its flag. The state machine is the context
        // object, so the lambdas run in its thread and the links end with it.
        QObject::connect(board, &QtVuskDevice::deviceConnected, fsm,
                         [fsm](const DeviceIndex &index) { fsm->setDeviceConnected(index, true); });
        QObject::connect(board, &QtVuskDevice::deviceDisconnected, fsm,
                         [fsm](const DeviceIndex &index) { fsm->setDeviceConnected(index, false); });
    }
}

namespace {

// The core's slot for a run-control signal: the first name the core declares, else the fallback.
QMetaMethod coreSlot(const QObject *core, const QStringList &names, const char *fallback)
{
    const QMetaObject *meta = core->metaObject();
    // The order of the names is the order of preference. indexOfSlot() also finds inherited slots
    // but compares exact text, hence the normalized signatures. A core with both
    // remoteStartRequest and onRemoteStartRequest is linked to the first; one with neither gets
    // frameworkStartRequest.
    for (const QString &name : names) {
        const int index = meta->indexOfSlot(QMetaObject::normalizedSignature(qPrintable(name)).constData());
        if (index >= 0)
            return meta->method(index);
    }
    // The fallback must be a slot the core has: otherwise the index is -1, the method is invalid
    // and the connect fails.
    return meta->method(meta->indexOfSlot(QMetaObject::normalizedSignature(fallback).constData()));
}

} // namespace

void ReadoutAppSignalRouter::connectMissingRemoteControl() const
{
    RemoteControlServer *server = remoteControlServer;
    ReadoutAppCore *core = m_core;
    if (!server || !core)
        return;
    // Start and stop reach exactly one handler: a link the program's router made is left alone.
    const auto connectRequest = [&](const QMetaMethod &signal, const QStringList &names, const char *fallback) {
        // The test is made per signal, so a program may link start itself and leave stop to this
        // function.
        if (!server->hasReceivers(signal))
            QObject::connect(server, signal, core, coreSlot(core, names, fallback));
    };
    connectRequest(QMetaMethod::fromSignal(&RemoteControlServer::startRequest),
                   {QStringLiteral("remoteStartRequest(RcRunId,QVariant)"), QStringLiteral("onRemoteStartRequest(RcRunId,QVariant)")},
                   "frameworkStartRequest(RcRunId,QVariant)");
    connectRequest(QMetaMethod::fromSignal(&RemoteControlServer::stopRequest),
                   {QStringLiteral("remoteStopRequest(RcRunId,QVariant)"), QStringLiteral("onRemoteStopRequest(RcRunId,QVariant)")},
                   "frameworkStopRequest(RcRunId,QVariant)");
    // The connection state always reaches remoteStatusUpdated (connect_RemoteControlServer); a
    // program's own reaction under the other name as well.
    const int own = core->metaObject()->indexOfSlot("onRemoteStatusUpdated(RemoteControlServerStatus)");
    // A negative index means the core has no such slot, and the link is left out.
    if (own >= 0)
        QObject::connect(server, QMetaMethod::fromSignal(&RemoteControlServer::connectionStatusUpdated), core,
                         core->metaObject()->method(own), Qt::UniqueConnection);
}

void ReadoutAppSignalRouter::connectDiscovery() const
{
    // Discovery gets the same filter as the dispatcher did in connectAll(), so both keep the same
    // board kinds.
    if (deviceDispatcher)
        LldpDiscovery::instance()->subscribe_internal(deviceDispatcher, deviceIdFilter);
}

void ReadoutAppSignalRouter::createSimulatedBoards() const
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    if (!options.simulated())
        return;
    QString error;
    // A failure is logged and the program goes on without these boards. With an empty filter the
    // list of kinds passed here is empty, unless a program overrides simulationKinds().
    const auto boards = SimulatedBoardFactory::createSimulatedBoards(options.simulate, simulationKinds(), &error);
    if (!boards)
        qCritical().noquote() << QStringLiteral("Simulated boards not created: %1").arg(error);
}

void ReadoutAppSignalRouter::scheduleFirstDeliveries() const
{
    // The stores (configuration and calibration) are the core's children; each delivers what it
    // loaded once the wiring is done.
    if (ReadoutAppCore *core = m_core) {
        // findChildren() searches all levels, so stores nested deeper below the core deliver too,
        // unlike the direct-child search used for the announcement.
        for (AbstractConfigDb *db : core->findChildren<AbstractConfigDb *>())
            db->scheduleFirstDelivery();
    }
}

// Queued calls to one thread run in the order they were posted, which is why connectAll() comes
// here last. The call is by name, so loadSettings must stay a slot or invokable.
void ReadoutAppSignalRouter::scheduleWindowSettingsLoad() const
{
    // The window loads its settings after the wiring and the configuration store's first delivery.
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow, "loadSettings", Qt::QueuedConnection);
}
