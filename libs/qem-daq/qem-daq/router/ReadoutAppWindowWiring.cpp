/*
 * Ties a readout main window to the objects the signal router holds, in three passes:
 * configuration, core and discovery, with the remote-control server handled in between. The usual
 * pattern is to connect a signal first and then push the current value by hand, because a signal
 * reports only changes that come after the connection. Each object may be absent, so the passes
 * check for null before they use it. Member-function links use Qt::UniqueConnection, so running
 * the wiring again does not double them.
 */
#include "ReadoutAppWindowWiring.h"

#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>

#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>

namespace {

void connectConfiguration(const ReadoutAppSignalRouter &router, ReadoutAppMainWindow *window,
                          ConfigurationManager *manager)
{
    // Everything in this pass hangs on the dispatcher; without one the window keeps its own
    // configuration and the manager is not subscribed either.
    BaseConfigDispatcher *dispatcher = router.configDispatcher;
    if (!dispatcher)
        return;
    // Must stay ahead of the configChanged connection below: directly connected slots run in the
    // order they were connected, so the window takes the document first and the key second.
    dispatcher->subscribeConfig(window);
    // After the window's own setConfig, which may skip an equal document: the key still counts.
    QObject::connect(
        dispatcher, &BaseConfigDispatcher::configChanged, window,
        [window](const ConfigKey &key, const BaseDeviceAppConfig &) { window->setCommittedKey(key); });
    window->setCommittedKey(dispatcher->getConfigKey());
    if (manager)
        dispatcher->subscribeCS(manager);
    QObject::connect(dispatcher, &BaseConfigDispatcher::switch_to_config, window,
                     &ReadoutAppMainWindow::setConfigSelection, Qt::UniqueConnection);
    // With no selection to report, the window's present one is left alone instead of being
    // cleared.
    if (const auto selection = dispatcher->getConfigSelector())
        window->setConfigSelection(*selection);
    // findChildren searches the whole object tree below the window, so nested widgets are found
    // too. A widget created after this call gets no link.
    const QList<RunLogicWidget *> runLogicWidgets = window->findChildren<RunLogicWidget *>();
    for (RunLogicWidget *widget : runLogicWidgets) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::runLogicConfigChanged, widget,
                         &RunLogicWidget::setRunLogicConfig, Qt::UniqueConnection);
        // Together with the connection above this closes a circle between widget and dispatcher,
        // so at least one of the two setters must not emit again for an equal value.
        QObject::connect(widget, &RunLogicWidget::runLogicConfigChanged, dispatcher,
                         &BaseConfigDispatcher::setRunLogicConfig, Qt::UniqueConnection);
        dispatcher->logConnection(widget, QStringLiteral("RunLogicConfig"), QStringLiteral("<->"));
        widget->setRunLogicConfig(dispatcher->getAppConfigCache().commonConfig.runLogicConfig);
    }
}

void connectCore(const ReadoutAppSignalRouter &router, ReadoutAppMainWindow *window, ConfigurationManager *manager)
{
    ReadoutAppCore *core = router.readoutAppCore();
    if (!core)
        return;
    QObject::connect(core, &BaseAppCore::remoteControlActiveChanged, window,
                     &ReadoutAppMainWindow::setRemoteControlActive, Qt::UniqueConnection);
    window->setRemoteControlActive(core->isRemoteControlActive());
    // A store the manager already has is kept; only a manager without one takes the core's. The
    // store is looked up by type, so it has to sit in the core's object tree.
    if (manager && !manager->configDb())
        if (auto *db = core->findChild<ReadoutAppConfigDb *>())
            manager->setConfigDb(db);
    // The store's warnings (read-only, damaged or in-memory store, a version not written, a newer
    // version that cannot be read) stay in the status bar.
    if (auto *db = core->findChild<ReadoutAppConfigDb *>()) {
        QObject::connect(db, &AbstractConfigDb::storeWarningChanged, window, &ReadoutAppMainWindow::setStoreWarning,
                         Qt::UniqueConnection);
        // Only a non-empty store warning is pushed, so an empty one leaves the window as it is.
        // The version warning and held version below are pushed even when empty.
        if (!db->storeWarning().isEmpty())
            window->setStoreWarning(db->storeWarning());
        QObject::connect(db, &AbstractConfigDb::versionWarningChanged, window, &ReadoutAppMainWindow::setVersionWarning,
                         Qt::UniqueConnection);
        window->setVersionWarning(db->versionWarning());
        QObject::connect(db, &AbstractConfigDb::heldVersionChanged, window, &ReadoutAppMainWindow::setHeldVersion,
                         Qt::UniqueConnection);
        window->setHeldVersion(db->heldVersion());
    }
    // Its own part of the warning: a record stored at last does not clear what the configuration
    // store says.
    if (auto *db = core->findChild<CalConfigDb *>())
        QObject::connect(db, &CalConfigDb::storeWarningChanged, window,
                         &ReadoutAppMainWindow::setCalibrationStoreWarning, Qt::UniqueConnection);
    // Dump files not written: beside the store's warning.
    QObject::connect(core, &ReadoutAppCore::dataLossWarningChanged, window, &ReadoutAppMainWindow::setDataLossWarning,
                     Qt::UniqueConnection);
    if (core->runLogicController) {
        // Widgets that already have a controller keep it, so a program may give one of its widgets
        // a different controller before the wiring runs.
        const QList<RunLogicWidget *> runLogicWidgets = window->findChildren<RunLogicWidget *>();
        for (RunLogicWidget *widget : runLogicWidgets)
            if (!widget->controller())
                widget->setController(core->runLogicController);
    }
}

void connectDiscovery(const ReadoutAppSignalRouter &router, ReadoutAppMainWindow *window, DiscoverDialog *dialog)
{
    DeviceDispatcher *devices = router.deviceDispatcher;
    if (devices && dialog) {
        devices->subscribeDevices(dialog);
        dialog->setDeviceList(devices->getDeviceList());
    }
    if (dialog) {
        LldpDiscovery *discovery = LldpDiscovery::instance();
        // The subscription and the cached entries go through the same filter. The cache is handed
        // over right after, so boards heard before the dialog subscribed are listed as well.
        discovery->subscribe_internal(dialog, router.getDeviceIdFilter());
        dialog->lldpCacheUpdated(discovery->getCache().filtered(router.getDeviceIdFilter()));
    }
    DeviceStatusTableView *view = window->getDeviceStatusTableView();
    if (!view)
        return;
    view->setBoardKinds(router.getDeviceIdFilter());
    QObject::connect(view, &DeviceStatusTableView::deviceStatusRequested, window, &ReadoutAppMainWindow::showDeviceStatus,
                     Qt::UniqueConnection);
    QObject::connect(view, &DeviceStatusTableView::currentDeviceIndexChanged, window->adcSerDesCalDialog,
                     &AdcSerDesCalDialog::onDeviceChange, Qt::UniqueConnection);
    // The cast gives null for a plain status table, which therefore gets no reconnect link. For
    // the fancy one the request goes straight to the dispatcher, not through the window.
    if (auto *fancy = qobject_cast<DeviceStatusTableViewFancy *>(view); fancy && devices)
        QObject::connect(fancy, &DeviceStatusTableViewFancy::reconnectRequested, devices, &DeviceDispatcher::tryConnect,
                         Qt::UniqueConnection);
    // Comes after the connections above, so a change of the current device that filling the table
    // may cause already reaches the calibration dialog. The emit word expands to nothing; this is
    // an ordinary call.
    emit view->setDeviceList(window->config.getDeviceIndexEnabledMap());
}

} // namespace

void connectReadoutAppMainWindow(const ReadoutAppSignalRouter &router)
{
    ReadoutAppMainWindow *window = router.readoutAppMainWindow();
    if (!window)
        return;
    // The entry function may hand the router the window's dialogs; the window's own serve otherwise.
    auto *dialog = qobject_cast<DiscoverDialog *>(router.discoverDialog);
    if (!dialog)
        dialog = window->discoverDialog;
    // Same fallback as for the dialog: the cast also gives null for an object of another type. The
    // result can still be null, which the helpers check.
    auto *manager = qobject_cast<ConfigurationManager *>(router.configurationManager);
    if (!manager)
        manager = window->configurationManager;

    connectConfiguration(router, window, manager);
    connectCore(router, window, manager);
    if (RemoteControlServer *server = router.remoteControlServer) {
        QObject::connect(server, &RemoteControlServer::statusUpdated, window, &ReadoutAppMainWindow::onRemoteStatusUpdated,
                         Qt::UniqueConnection);
        window->onRemoteStatusUpdated(server->status());
    }
    connectDiscovery(router, window, dialog);
}
