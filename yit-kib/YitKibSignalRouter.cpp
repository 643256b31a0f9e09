/*
 * Keeps pointers to the core, the window and their parts, and links them with each other and with
 * the configuration dispatcher. The setters fill the pointers; the connect_ methods and
 * YitKibCore::addDevice then read them, so a setter must run before the links that need its
 * objects. A part that is not there is skipped without a report. releaseCore empties the core's
 * side when a core goes away.
 */
#include "YitKibSignalRouter.h"

#include "KibDevice.h"
#include "YitKibCore.h"
#include "config/KibConfigDispatcher.h"
#include "gui/RcCountersModel.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibMainWindow.h"

#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/blocks/RcTrigControlWidget.h>
#include <qem-daq/gui/blocks/SpillControlWidget.h>
#include <qem-daq/rc/RemoteControlServer.h>

#include <QMetaMethod>

YitKibSignalRouter &YitKibSignalRouter::instance()
{
    static YitKibSignalRouter router;
    return router;
}

QSet<DeviceId> YitKibSignalRouter::boardKinds()
{
    return {KibDevice::DeviceKind};
}

YitKibSignalRouter::YitKibSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    // This call builds the dispatcher at the latest, so it is finished before the router and, as
    // function-local statics end in reverse order, outlives it at exit.
    configDispatcher = KibConfigDispatcher::instance();
}

YitKibSignalRouter::~YitKibSignalRouter() = default;

void YitKibSignalRouter::setReadoutAppCore(ReadoutAppCore *newCore)
{
    // A core of another type leaves core and configDb null, yet its run-control server and board
    // dispatcher are still taken.
    core = dynamic_cast<YitKibCore *>(newCore);
    configDb = core ? core->configDb : nullptr;
    remoteControlServer = newCore ? newCore->remoteControlServer : nullptr;
    deviceDispatcher = newCore ? newCore->deviceDispatcher : nullptr;
    ReadoutAppSignalRouter::setReadoutAppCore(newCore);
}

void YitKibSignalRouter::releaseCore()
{
    // The null core goes through the same setter, which clears configDb, remoteControlServer and
    // deviceDispatcher along with it.
    setReadoutAppCore(nullptr);
    setDeviceMgrFsm(nullptr);
}

void YitKibSignalRouter::setReadoutAppMainWindow(ReadoutAppMainWindow *newWindow)
{
    // Another window type gives null here; the dialog, manager and channel model then become null
    // too, and addDevice skips their links.
    auto *window = qobject_cast<YitKibMainWindow *>(newWindow);
    mainWindow = window;
    ReadoutAppSignalRouter::setReadoutAppMainWindow(newWindow);
    discoverDialog = window ? window->discoverDialog : nullptr;
    configurationManager = window ? window->configurationManager : nullptr;
    chModel = window ? window->chModel : nullptr;
}

void YitKibSignalRouter::connectTriggerEditors(YitKibMainWindow *window) const
{
    KibConfigDispatcher *d = KibConfigDispatcher::instance();
    SpillControlWidget *spill = window->spillWidget();
    RcTrigControlWidget *rcTrig = window->rcTrigWidget();
    // Both directions form a circle: an editor's signal commits the edit, and the commit sends the
    // block back to that editor. The editor's setter must therefore not signal a change each time,
    // or the commits would not end. Qt::UniqueConnection lets this method run again for the same
    // window without doubling the links. The window and its three editors must not be null.
    QObject::connect(d, &KibConfigDispatcher::spillCfgChanged, spill, &SpillControlWidget::setSpillCfg,
                     Qt::UniqueConnection);
    QObject::connect(spill, &SpillControlWidget::spillCfgChanged, d, &KibConfigDispatcher::setSpillCfg,
                     Qt::UniqueConnection);
    d->logConnection(spill, QStringLiteral("SpillConfig"), QStringLiteral("<->"));
    QObject::connect(d, &KibConfigDispatcher::rcTrigCfgChanged, rcTrig, &RcTrigControlWidget::setRcTrigCfg,
                     Qt::UniqueConnection);
    QObject::connect(rcTrig, &RcTrigControlWidget::rcTrigCfgChanged, d, &KibConfigDispatcher::setRcTrigCfg,
                     Qt::UniqueConnection);
    d->logConnection(rcTrig, QStringLiteral("RcTrigConfig"), QStringLiteral("<->"));
    QObject::connect(d, &KibConfigDispatcher::phyTrigCfgChanged, window->chModel, &YitKibDeviceChModel::setPhyTrigCfg,
                     Qt::UniqueConnection);
    QObject::connect(window->chModel, &YitKibDeviceChModel::phyTrigCfgChanged, d, &KibConfigDispatcher::setPhyTrigCfg,
                     Qt::UniqueConnection);
    d->logConnection(window->chModel, QStringLiteral("PhysicalTriggerConfig"), QStringLiteral("<->"));
}

void YitKibSignalRouter::connect_RemoteControlServer() const
{
    ReadoutAppSignalRouter::connect_RemoteControlServer();
    RemoteControlServer *server = remoteControlServer;
    YitKibCore *kibCore = core;
    if (!server || !kibCore)
        return;
    // These links are plain ones: a second call for the same server and core would deliver each
    // start and stop request twice.
    QObject::connect(server, &RemoteControlServer::startRequest, kibCore, &YitKibCore::remoteStartRequest);
    QObject::connect(server, &RemoteControlServer::stopRequest, kibCore, &YitKibCore::remoteStopRequest);
    // By meta method, so that the framework's own link to this slot finds it made and adds none.
    const QMetaObject *meta = kibCore->metaObject();
    // The slot is looked up by its normalized text signature. After a rename or a changed
    // parameter type indexOfSlot gives -1 and the connection fails at run time, with no error from
    // the compiler.
    QObject::connect(server, QMetaMethod::fromSignal(&RemoteControlServer::connectionStatusUpdated), kibCore,
                     meta->method(meta->indexOfSlot("onRemoteStatusUpdated(RemoteControlServerStatus)")));
}

void YitKibSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    KibConfigDispatcher *dispatcher = KibConfigDispatcher::instance();
    if (DeviceDispatcher *devices = deviceDispatcher)
        devices->subscribeDevices(dispatcher);
    if (YitKibCore *kibCore = core) {
        dispatcher->subscribeConfig(kibCore);
        dispatcher->subscribeCS(kibCore);
    }
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
    if (auto *manager = qobject_cast<ConfigurationManager *>(configurationManager))
        dispatcher->subscribeCS(manager);
    // Only models entered in countersModels before this call get the configuration; an entry whose
    // model was deleted reads as null.
    for (const QPointer<RcCountersModel> &model : countersModels)
        if (model)
            QObject::connect(dispatcher, &BaseConfigDispatcher::configChanged, model, &RcCountersModel::setConfig);
}

void YitKibSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    YitKibCore *kibCore = core;
    YitKibMainWindow *window = mainWindow;
    if (!kibCore || !window)
        return;
    QObject::connect(window, &YitKibMainWindow::performLocalStart, kibCore, &YitKibCore::performLocalStart);
    QObject::connect(window, &YitKibMainWindow::performLocalStop, kibCore, &YitKibCore::performLocalStop);
    if (auto *dialog = qobject_cast<DiscoverDialog *>(discoverDialog)) {
        LldpDiscovery::instance()->subscribe_internal(dialog, {KibDevice::DeviceKind});
        if (DeviceDispatcher *devices = deviceDispatcher)
            devices->subscribeDevices(dialog);
    }
    // The state machine must have been set before this call, or the window gets no state changes
    // through this link.
    if (DeviceMgrFsm *fsm = deviceMgrFsm) {
        QObject::connect(fsm, &BaseFsm::stateChanged, window, &ReadoutAppMainWindow::onFsmStateChange);
        QObject::connect(window, &ReadoutAppMainWindow::printFsmInputs, fsm, &BaseFsm::printFsmInput);
    }
}
