/*
 * Gives the process one router and adds the program's own links to the framework's. Each connect
 * method runs the base wiring first and then skips the links whose object pointers are still null,
 * so the pointers have to be set before it is called.
 */
#include "HovSignalRouter.h"

#include "HovStatusPublisher.h"
#include "config/HovConfigDispatcher.h"
#include "gui/HovHistDialog.h"
#include "gui/HovMainWindow.h"

#include <qem-daq/fsm/DeviceMgrFsm.h>

namespace {
constexpr DeviceId hov16veKind = 0xD8;
}

HovSignalRouter *HovSignalRouter::instance()
{
    static HovSignalRouter router;
    return &router;
}

QSet<DeviceId> HovSignalRouter::boardKinds()
{
    return {hov16veKind};
}

HovSignalRouter::HovSignalRouter()
{
    setDeviceIdFilter(boardKinds());
    configDispatcher = HovConfigDispatcher::instance();
}

HovSignalRouter::~HovSignalRouter() = default;

void HovSignalRouter::connect_FSM() const
{
    ReadoutAppSignalRouter::connect_FSM();
    // Copied out of the QPointer once; the null test and the connect then use the same pointer.
    HovStatusPublisher *publisher = statusPublisher;
    if (publisher && deviceMgrFsm)
        QObject::connect(deviceMgrFsm, &BaseFsm::stateChanged, publisher, &HovStatusPublisher::onDeviceMgrFsmStateChanged);
}

void HovSignalRouter::connect_MainWindow() const
{
    ReadoutAppSignalRouter::connect_MainWindow();
    // ---- window links: skipped without a window ----
    if (histDialog)
        QObject::connect(histDialog, &HovHistDialog::resetConfigHistCh, HovConfigDispatcher::instance(),
                         &HovConfigDispatcher::resetConfigHistCh);
    if (mainWindow && deviceMgrFsm)
        QObject::connect(deviceMgrFsm, &BaseFsm::stateChanged, mainWindow, &ReadoutAppMainWindow::onFsmStateChange);
    // Which board the program keeps of several enabled ones, in the status bar.
    if (mainWindow) {
        HovConfigDispatcher *dispatcher = HovConfigDispatcher::instance();
        // UniqueConnection keeps a second call from delivering every warning twice.
        QObject::connect(dispatcher, &HovConfigDispatcher::boardWarningChanged, mainWindow,
                         &ReadoutAppMainWindow::setConfigWarning, Qt::UniqueConnection);
        // A warning raised before this link existed is not signalled again while it stays the
        // same, so the current one is handed over directly.
        mainWindow->setConfigWarning(dispatcher->boardWarning());
    }
    // ---- end of window links ----
}
