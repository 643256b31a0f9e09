/*
 * Holds the pointers through which core, window, dispatcher and server reach each other, and makes
 * the Qt connections between them. The setters store the objects first; the connect_ methods then
 * link those that are present and skip the null ones, so an object set later is left out of that
 * pass. Each connect_ override runs the base's version before it adds its own links. As a static,
 * the router outlives the core, which therefore calls forgetCore from its destructor.
 */
#include "WoxKibSignalRouter.h"

#include "WoxKibCore.h"
#include "config/WoxKibConfigDispatcher.h"
#include "gui/WoxKibChModel.h"
#include "gui/WoxKibChWidget.h"
#include "gui/WoxKibMainWindow.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/Ek24TtlIoDialog.h>
#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/rc/RunLogicController.h>
#include <qem-daq/rc/RemoteControlServer.h>

WoxKibSignalRouter *WoxKibSignalRouter::instance()
{
    static WoxKibSignalRouter router;
    return &router;
}

QSet<DeviceId> WoxKibSignalRouter::boardKinds()
{
    return {woxKibKind};
}

WoxKibSignalRouter::WoxKibSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    configDispatcher = WoxKibConfigDispatcher::instance();
    // This class's configDispatcher hides the base member of the same name. Base code reads its
    // own pointer, so both have to be set, and to the same object.
    ReadoutAppSignalRouter::configDispatcher = configDispatcher;
    // The window's run-logic limits end a running run.
    runLogicEndsRuns = true;
}

WoxKibSignalRouter::~WoxKibSignalRouter() = default;

void WoxKibSignalRouter::setReadoutAppCore(ReadoutAppCore *newCore)
{
    // Null or a core of another class leaves core and configDb null, and the links that need them
    // are then skipped. Both are set before the base call, so whatever it sets off already finds
    // them.
    core = dynamic_cast<WoxKibCore *>(newCore);
    configDb = core ? core->configDb : nullptr;
    ReadoutAppSignalRouter::setReadoutAppCore(newCore);
}

void WoxKibSignalRouter::setReadoutAppMainWindow(ReadoutAppMainWindow *newWindow)
{
    // qobject_cast gives null for a null pointer and for a window of another class. The model and
    // the editor are taken from the result, so they are cleared together with mainWindow and do
    // not point into an earlier window.
    auto *window = qobject_cast<WoxKibMainWindow *>(newWindow);
    mainWindow = window;
    chModel = window ? window->channelWidget()->model() : nullptr;
    ttlIoWidget = window ? window->ttlIoDialog->getTtlIoWidget() : nullptr;
    ReadoutAppSignalRouter::setReadoutAppMainWindow(newWindow);
}

void WoxKibSignalRouter::forgetCore(const WoxKibCore *oldCore)
{
    // Only the core held now may clear the pointers. If a second core was set before the first is
    // destroyed, the call from the first ends here and the second keeps its links.
    if (core != oldCore)
        return;
    // setReadoutAppCore(nullptr) resets core and configDb in this class, but not these three, so
    // they are cleared separately.
    deviceDispatcher = nullptr;
    remoteControlServer = nullptr;
    deviceMgrFsm = nullptr;
    setReadoutAppCore(nullptr);
}

void WoxKibSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
    // Without a state machine there is no sender for the links below, and only the base's part has
    // been done.
    DeviceMgrFsm *fsm = deviceMgrFsm;
    if (!fsm)
        return;
    // ---- window links: skipped without a window ----
    if (mainWindow) {
        QObject::connect(mainWindow, &ReadoutAppMainWindow::printFsmInputs, fsm, &BaseFsm::printFsmInput);
        QObject::connect(fsm, &BaseFsm::stateChanged, mainWindow, &ReadoutAppMainWindow::onFsmStateChange);
    }
    if (ttlIoWidget)
        QObject::connect(fsm, &BaseFsm::stateChanged, ttlIoWidget, &Ek24TtlIoWidget::onFsmStateChange);
    if (mainWindow && mainWindow->trigCtrlStatWidget())
        QObject::connect(fsm, &BaseFsm::stateChanged, mainWindow->trigCtrlStatWidget(),
                         &TrigCtrlStatWidget::onFsmStateChange);
}

void WoxKibSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    // ---- window links: skipped without a window ----
    if (!mainWindow)
        return;
    if (chModel)
        QObject::connect(mainWindow, &WoxKibMainWindow::resetCntSfp, chModel, &WoxKibChModel::resetCounters);
    if (core) {
        QObject::connect(mainWindow, &WoxKibMainWindow::performLocalStart, core, &WoxKibCore::performLocalStart);
        QObject::connect(mainWindow, &WoxKibMainWindow::performLocalStop, core, &WoxKibCore::performLocalStop);
        if (RunLogicWidget *runLogic = mainWindow->runLogicWidget())
            runLogic->setController(core->runLogicController);
    }
    if (TrigCtrlStatWidget *trig = mainWindow->trigCtrlStatWidget()) {
        // Qt::UniqueConnection refuses a connection that already exists, so repeating this pass
        // does not make the slot run twice for one signal. It needs a member function at the
        // receiving end; a lambda cannot be compared.
        QObject::connect(configDispatcher, &BaseConfigDispatcher::trigCtrlStatConfigChanged, trig,
                         &TrigCtrlStatWidget::setTrigCtrlStatConfig, Qt::UniqueConnection);
        QObject::connect(trig, &TrigCtrlStatWidget::trigCtrlStatConfigChanged, configDispatcher,
                         &BaseConfigDispatcher::setTrigCtrlStatConfig, Qt::UniqueConnection);
        configDispatcher->logConnection(trig, QStringLiteral("TrigCtrlStatConfig"), QStringLiteral("<->"));
    }
}

void WoxKibSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    if (!core || !remoteControlServer)
        return;
    // The requests go straight to the core's slots. The stop request's second argument is ignored
    // there: only the run id counts.
    QObject::connect(remoteControlServer, &RemoteControlServer::startRequest, core, &WoxKibCore::onRemoteStartRequest);
    QObject::connect(remoteControlServer, &RemoteControlServer::stopRequest, core, &WoxKibCore::onRemoteStopRequest);
}

void WoxKibSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    WoxKibConfigDispatcher *dispatcher = configDispatcher;
    if (deviceDispatcher)
        deviceDispatcher->subscribeDevices(dispatcher);
    if (core)
        dispatcher->subscribeConfig(core);
    // The database takes part in two subscriptions, the core in one. Neither depends on a window.
    if (configDb) {
        dispatcher->subscribeConfig(configDb);
        dispatcher->subscribeCS(configDb);
    }
    // ---- window links: skipped without a window; the model is subscribed once ----
    if (chModel)
        dispatcher->subscribeConfig(chModel);
    if (ttlIoWidget) {
        // The two links form a circle: the editor reports an edit, the dispatcher stores it and
        // emits it back to the editor. Should the editor then report the same words again, the
        // comparison in setEk24TtlIoConfig ends the round.
        QObject::connect(dispatcher, &WoxKibConfigDispatcher::ek24TtlIoConfigChanged, ttlIoWidget,
                         &Ek24TtlIoWidget::setEk24TtlIoConfig, Qt::UniqueConnection);
        QObject::connect(ttlIoWidget, &Ek24TtlIoWidget::ek24TtlIoConfigChanged, dispatcher,
                         &WoxKibConfigDispatcher::setEk24TtlIoConfig, Qt::UniqueConnection);
        dispatcher->logConnection(ttlIoWidget, QStringLiteral("Ek24TtlIoConfig"), QStringLiteral("<->"));
    }
}

void WoxKibSignalRouter::connect_deviceDispatcher() const
{
    ReadoutAppSignalRouter::connect_deviceDispatcher();
    // The order of the terms matters: trigCtrlStatWidget() may be called only once mainWindow is
    // known to be set.
    if (deviceDispatcher && mainWindow && mainWindow->trigCtrlStatWidget())
        QObject::connect(deviceDispatcher, &DeviceDispatcher::deviceListChanged, mainWindow->trigCtrlStatWidget(),
                         &TrigCtrlStatWidget::setDeviceList);
}
