/*
 * Keeps typed pointers to the program's objects and links their signals. The two setters fill the
 * members and the connect functions read them, so the setters have to run first: an object that is
 * null when its connect function runs is not linked by a later setter call. Each connect override
 * runs the framework's version before adding its own links. Links that belong to a single board
 * are made in WoxGixCore::connectDevice from these same members.
 */
#include "WoxGixSignalRouter.h"

#include "WoxGixCore.h"
#include "WoxGixDevice.h"
#include "config/WoxGixConfigDispatcher.h"
#include "gui/Gix16Sfp/Gix16SfpModel.h"
#include "gui/Gix40Lvds/Gix40LvdsModel.h"
#include "gui/GixTtlIoDialog.h"
#include "gui/GixTtlIoWidget.h"
#include "gui/WoxGixMainWindow.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>

WoxGixSignalRouter *WoxGixSignalRouter::instance()
{
    static WoxGixSignalRouter router;
    return &router;
}

QSet<DeviceId> WoxGixSignalRouter::boardKinds()
{
    return {WoxGixDevice::Gix16SfpKind, WoxGixDevice::Gix40LvdsKind};
}

WoxGixSignalRouter::WoxGixSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    // Fetching the dispatcher inside this constructor means its static object is complete before
    // the router's, so at program exit it is destroyed after the router.
    configDispatcher = WoxGixConfigDispatcher::instance();
    // The derived member hides the base member of the same name, so both must be set: base code
    // sees only its own pointer.
    ReadoutAppSignalRouter::configDispatcher = configDispatcher;
}

WoxGixSignalRouter::~WoxGixSignalRouter() = default;

void WoxGixSignalRouter::setReadoutAppCore(ReadoutAppCore *newCore)
{
    // The cast gives null for a core of another type, and the store is then cleared too. The base
    // class still receives the pointer as it was passed.
    core = dynamic_cast<WoxGixCore *>(newCore);
    configDb = core ? core->configDb : nullptr;
    ReadoutAppSignalRouter::setReadoutAppCore(newCore);
}

void WoxGixSignalRouter::setReadoutAppMainWindow(ReadoutAppMainWindow *newWindow)
{
    // Null, or a window of another class, gives null here and clears all five members below. They
    // are plain pointers that do not reset themselves when the window dies, unlike the guarded
    // core and configDb.
    auto *window = qobject_cast<WoxGixMainWindow *>(newWindow);
    mainWindow = window;
    gix16SfpModel = window ? window->gix16SfpModel() : nullptr;
    gix40LvdsModel = window ? window->gix40LvdsModel() : nullptr;
    // The window must already have its TTL dialog, because it is dereferenced here.
    ttlIo16SfpWidget = window ? window->ttlIoDialog->widget16Sfp() : nullptr;
    ttlIo40LvdsWidget = window ? window->ttlIoDialog->widget40Lvds() : nullptr;
    ReadoutAppSignalRouter::setReadoutAppMainWindow(newWindow);
}

QList<DeviceId> WoxGixSignalRouter::simulationKinds() const
{
    // A list and not a set as in boardKinds, because the order counts: three simulated units are a
    // 40-LVDS, a 16-SFP and another 40-LVDS.
    return {WoxGixDevice::Gix40LvdsKind, WoxGixDevice::Gix16SfpKind};
}

void WoxGixSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
    DeviceMgrFsm *fsm = deviceMgrFsm;
    if (!fsm)
        return;
    if (WoxGixMainWindow *window = mainWindow) {
        QObject::connect(window, &ReadoutAppMainWindow::printFsmInputs, fsm, &BaseFsm::printFsmInput);
        QObject::connect(fsm, &BaseFsm::stateChanged, window, &ReadoutAppMainWindow::onFsmStateChange);
    }
    // Each editor is tested on its own, so one can be linked to the state machine while the other
    // is null.
    for (GixTtlIoWidget *editor : {ttlIo16SfpWidget, ttlIo40LvdsWidget})
        if (editor)
            QObject::connect(fsm, &BaseFsm::stateChanged, editor, &GixTtlIoWidget::onFsmStateChange);
}

void WoxGixSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    WoxGixMainWindow *window = mainWindow;
    if (!window)
        return;
    if (gix16SfpModel)
        QObject::connect(window, &WoxGixMainWindow::resetCntSfp, gix16SfpModel, &Gix16SfpModel::resetCounters);
    if (gix40LvdsModel)
        QObject::connect(window, &WoxGixMainWindow::resetCntLvds, gix40LvdsModel, &Gix40LvdsModel::resetCounters);
    // Tested only after the model links, so the window's counter resets work even without a core.
    WoxGixCore *theCore = core;
    if (!theCore)
        return;
    QObject::connect(window, &WoxGixMainWindow::performLocalStart, theCore, &WoxGixCore::performLocalStart);
    QObject::connect(window, &WoxGixMainWindow::performLocalStop, theCore, &WoxGixCore::performLocalStop);
}

void WoxGixSignalRouter::connect_ConfigurationDispatcher() const
{
    ReadoutAppSignalRouter::connect_ConfigurationDispatcher();
    WoxGixConfigDispatcher *dispatcher = configDispatcher;
    // Here the configuration dispatcher is the receiver: it hears the device list. Further down it
    // is the source that others subscribe to.
    if (DeviceDispatcher *boards = deviceDispatcher)
        boards->subscribeDevices(dispatcher);
    // The core is subscribed before the store, and both before the editors and models. Keep this
    // order, since Qt calls directly connected slots in the order in which they were connected.
    if (WoxGixCore *theCore = core)
        dispatcher->subscribeConfig(theCore);
    if (ReadoutAppConfigDb *db = configDb) {
        dispatcher->subscribeConfig(db);
        dispatcher->subscribeCS(db);
    }
    // Once each, here: every editor and model hears every committed configuration.
    dispatcher->subscribeConfig(ttlIo16SfpWidget);
    dispatcher->subscribeConfig(ttlIo40LvdsWidget);
    dispatcher->subscribeConfig(gix16SfpModel);
    dispatcher->subscribeConfig(gix40LvdsModel);
}
