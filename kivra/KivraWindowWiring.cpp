/*
 * Joins the window side to the rest of the program with Qt connections, and creates and deletes
 * that side. createKivraWindowSide() puts the window, the calibration dialog and the combiner into
 * the router; the connect functions later read them from there, along with the core, the state
 * machine and the dispatchers. Optional widgets are tested just before their links are made, so a
 * missing one costs only its own links. A plain connect adds a link at each call, so running such
 * a function twice would deliver its signals twice; linkBlock() alone asks for unique links.
 */
#include "KivraWindowWiring.h"

#include "KivraCore.h"
#include "KivraMainWindow.h"
#include "KivraSignalRouter.h"
#include "MonitorEventCombiner.h"
#include "TarvelDevice.h"
#include "TarvelDeviceManager.h"
#include "TarvelSettings.h"
#include "gui/AdcCalibrationDialog.h"
#include "gui/AdcConfigWidget.h"
#include "gui/ChannelsSetupForm.h"
#include "gui/LemoMuxDialog.h"
#include "gui/PreamplifierDialog.h"

#include <qem-daq/app/ThreadController.h>
#include <qem-daq/config/BaseConfigDispatcher.h>
#include <qem-daq/device/AdcDeviceProxy.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/dialogs/DiscoverDialog.h>
#include <qem-daq/gui/blocks/FirFilterWidget.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/gui/blocks/WaveBlcWidget.h>
#include <qem-daq/rc/RunLogicController.h>

#include <QMetaObject>

namespace {

// The configuration widget of the window, or null.
AdcConfigWidget *configWidgetOf(const KivraSignalRouter &router)
{
    return router.mainWindow ? router.mainWindow->adcConfigWidget() : nullptr;
}

// Null when the window, its configuration widget or the block itself is missing, so callers need
// to test only this one pointer.
TrigCtrlStatWidget *triggerWidgetOf(const KivraSignalRouter &router)
{
    AdcConfigWidget *widget = configWidgetOf(router);
    return widget ? widget->trigCtrlStatWidget() : nullptr;
}

FirFilterWidget *firWidgetOf(const KivraSignalRouter &router)
{
    AdcConfigWidget *widget = configWidgetOf(router);
    return widget ? widget->firFilterWidget() : nullptr;
}

// One block editor linked both ways with the dispatcher's per-block signal and setter.
template <class Editor, class Block>
void linkBlock(BaseConfigDispatcher *dispatcher, Editor *editor,
               void (BaseConfigDispatcher::*changed)(const Block &) const, void (Editor::*set)(const Block &),
               void (Editor::*edited)(const Block &) const, void (BaseConfigDispatcher::*setBlock)(const Block &),
               const QString &topic)
{
    // Only the editor may be null here; the dispatcher is used untested, so the caller must have
    // checked it.
    if (!editor)
        return;
    // With UniqueConnection a repeated wiring leaves the existing link as it is, and an edit is
    // not applied twice. Qt can recognise the duplicate only for member functions, so these links
    // must not be turned into lambdas.
    QObject::connect(dispatcher, changed, editor, set, Qt::UniqueConnection);
    QObject::connect(editor, edited, dispatcher, setBlock, Qt::UniqueConnection);
    dispatcher->logConnection(editor, topic, QStringLiteral("<->"));
}

} // namespace

// Works from the least to the most demanding links: first those that test for all their objects
// themselves, then, past the early returns, those that need the window and finally those that need
// the core as well. A new link belongs after the return that guarantees its objects.
void connectKivraWindowAll(const KivraSignalRouter &router)
{
    KivraMainWindow *window = router.mainWindow;
    TarvelDeviceManager *manager = router.deviceManager;
    KivraCore *core = router.core;
    if (manager && window) {
        QObject::connect(manager, &TarvelDeviceManager::deserializersControlBpUpdated, window,
                         &KivraMainWindow::setDeserializersControlBuildParams);
        QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, window, &ReadoutAppMainWindow::setStatus);
        // The form, its model and its tree may each be missing. They are tested separately, so the
        // lack of a model does not cost the tree its status updates.
        ChannelsSetupForm *form = window->channelsSetupForm;
        if (DeviceChModel *model = form ? form->deviceChModel() : nullptr)
            QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, model, &DeviceChModel::deviceStatusUpdated);
        if (DeviceChTreeView *tree = form ? form->deviceTreeView() : nullptr)
            QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, tree, &DeviceChTreeView::deviceStatusUpdated);
        // The digital shaper shows for boards whose status carries its block.
        if (AdcConfigWidget *widget = configWidgetOf(router))
            QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, widget, &AdcConfigWidget::deviceStatusUpdated);
    }
    // Taken from the router and not from the window, and handled before the window test, so the
    // dialog is linked even when the router holds no main window.
    AdcCalibrationDialog *calibration = router.calibrationDialog;
    if (calibration && router.deviceMgrFsm)
        QObject::connect(router.deviceMgrFsm, &BaseFsm::stateChanged, calibration, &AdcCalibrationDialog::onFsmStateChange);
    if (calibration && core)
        QObject::connect(calibration, &AdcCalibrationDialog::performCalibrate, core, &KivraCore::performCalibrate);
    if (window && core)
        QObject::connect(window->adcSerDesCalDialog, &AdcSerDesCalDialog::requestCalibration, core,
                         &KivraCore::requestAdcSerDesCalibration);
    if (!window)
        return;
    // A second status link to the same window. Qt runs slots in the order they were connected, so
    // setAdcStatus() follows setStatus() for each status.
    if (manager)
        QObject::connect(manager, &TarvelDeviceManager::adcStatusUpdated, window, &KivraMainWindow::setAdcStatus);
    if (!core)
        return;
    QObject::connect(window, &KivraMainWindow::performLocalStart, core, &KivraCore::performLocalStart);
    QObject::connect(window, &KivraMainWindow::performLocalStop, core, &KivraCore::performLocalStop);
    // The widget is given the controller's pointer directly, not through a signal. It is read
    // once, so the core must have set runLogicController before this call.
    if (AdcConfigWidget *widget = configWidgetOf(router))
        widget->runLogicWidget()->setController(core->runLogicController);
}

void connectKivraDiscoverDialog(const KivraSignalRouter &router)
{
    // The cast gives null both for an unset pointer and for a dialog of another class; the
    // window's own dialog then takes its place.
    auto *dialog = qobject_cast<DiscoverDialog *>(router.discoverDialog);
    if (!dialog && router.mainWindow)
        dialog = router.mainWindow->discoverDialog;
    if (!dialog)
        return;
    LldpDiscovery *discovery = LldpDiscovery::instance();
    // Asked before subscribing, since afterwards the answer could no longer tell a new subscriber
    // from an old one. Only a new one is given the cache, which shows it what discovery had found
    // before it joined; a repeated wiring does not replay it.
    const bool fresh = !discovery->isSubscribed(dialog);
    discovery->subscribe_internal(dialog, QSet<DeviceId>());
    if (fresh)
        dialog->lldpCacheUpdated(discovery->getCache());
}

// Links the window and the trigger widget to state changes. Only changes after this call reach
// them, as the current state is not passed on here.
void connectKivraWindowToFsm(const KivraSignalRouter &router)
{
    KivraMainWindow *window = router.mainWindow;
    DeviceMgrFsm *fsm = router.deviceMgrFsm;
    if (!window || !fsm)
        return;
    QObject::connect(window, &KivraMainWindow::printFsmInput, fsm, &BaseFsm::printFsmInput);
    QObject::connect(fsm, &BaseFsm::stateChanged, window, &KivraMainWindow::onFsmStateChange);
    if (TrigCtrlStatWidget *trigger = triggerWidgetOf(router))
        QObject::connect(fsm, &BaseFsm::stateChanged, trigger, &TrigCtrlStatWidget::onFsmStateChange);
}

void connectKivraMainWindow(const KivraSignalRouter &router)
{
    KivraMainWindow *window = router.mainWindow;
    if (!window)
        return;
    // The combiner and the configuration widget are independent of each other: without a combiner
    // the run-logic switch below is still linked.
    if (MonitorEventCombiner *combiner = router.monitorCombiner) {
        QObject::connect(window, &KivraMainWindow::monitorDecodeEnabledChanged, combiner,
                         &MonitorEventCombiner::setMonitorDecodeEnabled);
        QObject::connect(combiner, &MonitorEventCombiner::monitorEventChanged, window, &KivraMainWindow::onMonitorEvent);
        // The switch may have been turned before this link existed (restored settings): pass it on.
        const bool enabled = window->isShowWaveforms();
        // Queued so that the flag is set in the combiner's own thread, the one that reads it while
        // combining. The choice is captured by value because the call runs later, and with the
        // combiner as context Qt drops the call if the combiner is deleted first.
        QMetaObject::invokeMethod(
            combiner, [combiner, enabled] { combiner->setMonitorDecodeEnabled(enabled); }, Qt::QueuedConnection);
    }
    if (AdcConfigWidget *widget = configWidgetOf(router))
        QObject::connect(window, &ReadoutAppMainWindow::showRunLogicChanged, widget, &AdcConfigWidget::setShowRunLogic);
}

void connectKivraWindowToConfigDispatcher(const KivraSignalRouter &router)
{
    KivraMainWindow *window = router.mainWindow;
    BaseConfigDispatcher *dispatcher = router.configDispatcher;
    if (!window || !dispatcher)
        return;
    // May be null while the window exists. The three block editors inside it are then left out,
    // but the window's dialogs and channel form below are still linked.
    AdcConfigWidget *widget = configWidgetOf(router);
    dispatcher->subscribeConfig(widget);
    if (widget) {
        // Each link pairs a dispatcher signal with the editor's setter, and the editor's signal
        // with the dispatcher's setter. All four must handle the same block type, which the
        // template enforces at compile time; the text serves only the connection log.
        linkBlock(dispatcher, widget->trigCtrlStatWidget(), &BaseConfigDispatcher::trigCtrlStatConfigChanged,
                  &TrigCtrlStatWidget::setTrigCtrlStatConfig, &TrigCtrlStatWidget::trigCtrlStatConfigChanged,
                  &BaseConfigDispatcher::setTrigCtrlStatConfig, QStringLiteral("TrigCtrlStatConfig"));
        linkBlock(dispatcher, widget->firFilterWidget(), &BaseConfigDispatcher::firFilterConfigChanged,
                  &FirFilterWidget::setFirFilterConfig, &FirFilterWidget::firFilterConfigChanged,
                  &BaseConfigDispatcher::setFirFilterConfig, QStringLiteral("FirFilterConfig"));
        linkBlock(dispatcher, widget->waveBlcWidget(), &BaseConfigDispatcher::waveBlcConfigChanged,
                  &WaveBlcWidget::setWaveBlcConfig, &WaveBlcWidget::waveBlcConfigChanged,
                  &BaseConfigDispatcher::setWaveBlcConfig, QStringLiteral("WaveBlcConfig"));
    }
    // This dialog and the next belong to the window and not to the configuration widget, which is
    // why they stand outside the test above.
    linkBlock(dispatcher, window->preamplifierDialog, &BaseConfigDispatcher::preamplifierConfigChanged,
              &PreamplifierDialog::setPreamplifierConfig, &PreamplifierDialog::preamplifierConfigChanged,
              &BaseConfigDispatcher::setPreamplifierConfig, QStringLiteral("PreamplifierConfig"));
    linkBlock(dispatcher, window->lemoMuxDialog, &BaseConfigDispatcher::adcLemoMuxConfigChanged,
              &LemoMuxDialog::setAdcLemoMuxConfig, &LemoMuxDialog::adcLemoMuxConfigChanged,
              &BaseConfigDispatcher::setAdcLemoMuxConfig, QStringLiteral("AdcLemoMuxConfig"));
    if (window->channelsSetupForm)
        dispatcher->subscribeConfig(window->channelsSetupForm->deviceChModel());
}

void connectKivraCalibrationDialogToConfigDispatcher(const KivraSignalRouter &router)
{
    // Needs no main window, only the dispatcher: the dialog comes from the router's own pointer.
    if (router.configDispatcher)
        router.configDispatcher->subscribeConfig(router.calibrationDialog);
}

void connectKivraWindowToDeviceDispatcher(const KivraSignalRouter &router)
{
    KivraMainWindow *window = router.mainWindow;
    DeviceDispatcher *devices = router.deviceDispatcher;
    if (!window || !devices)
        return;
    // Each receiver is looked up and tested by itself and gets the complete device list whenever
    // it changes; the list in force now is not sent from here.
    if (LemoMuxDialog *dialog = window->lemoMuxDialog)
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, dialog, &LemoMuxDialog::setDevices);
    if (TrigCtrlStatWidget *trigger = triggerWidgetOf(router))
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, trigger, &TrigCtrlStatWidget::setDeviceList);
    // The shaper's limits are those of the enabled boards.
    if (FirFilterWidget *fir = firWidgetOf(router))
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, fir, &FirFilterWidget::setDeviceList);
    if (DeviceChTreeView *tree = window->channelsSetupForm ? window->channelsSetupForm->deviceTreeView() : nullptr)
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, tree, &DeviceChTreeView::setDeviceList);
}

// Called for each new board, so several boards end up linked to the same widgets and dialogs. No
// matching disconnect is needed when a board goes, because Qt removes a connection when either of
// its objects is destroyed.
void connectKivraWindowToBoard(const KivraSignalRouter &router, TarvelDevice *board, AdcDeviceProxy *companion)
{
    if (!board)
        return;
    // Placed before the window test, since a router may hold the calibration dialog without a main
    // window.
    if (AdcCalibrationDialog *calibration = router.calibrationDialog)
        QObject::connect(board, &TarvelDevice::calResultChanged, calibration, &AdcCalibrationDialog::setCalResult);
    KivraMainWindow *window = router.mainWindow;
    if (!window)
        return;
    if (LemoMuxDialog *dialog = window->lemoMuxDialog)
        QObject::connect(board, &ModularVuskDevice::adcLemoMuxBpUpdated, dialog, &LemoMuxDialog::setAdcLemoMuxBp);
    if (AdcConfigWidget *widget = configWidgetOf(router))
        QObject::connect(board, &ModularVuskDevice::adcBuildParamsUpdated, widget, &AdcConfigWidget::adcBuildParamsUpdated);
    if (TrigCtrlStatWidget *trigger = triggerWidgetOf(router))
        QObject::connect(board, &ModularVuskDevice::trigCtrlBpUpdated, trigger, &TrigCtrlStatWidget::setTrigCtrlBp);
    if (FirFilterWidget *fir = firWidgetOf(router))
        QObject::connect(board, &ModularVuskDevice::firFilterBpUpdated, fir, &FirFilterWidget::setFirFilterBp);
    // The board's links above do not depend on the companion; without one only the decoding switch
    // is left out.
    if (companion) {
        QObject::connect(window, &KivraMainWindow::monitorDecodeEnabledChanged, companion,
                         &DravnetVuskDevGlobal::setDataDecodeEnabled);
        // A board made after the switch was turned starts with the window's current choice.
        companion->setDataDecodeEnabled(window->isShowWaveforms());
    }
}

KivraMainWindow *createKivraWindowSide(bool pcbChEnabled, KivraSignalRouter &router)
{
    auto *window = new KivraMainWindow(pcbChEnabled);
    // Made without a parent, because Qt does not move an object that has one to another thread.
    // Its timer is its child and moves with it.
    auto *combiner = new MonitorEventCombiner;
    window->monitorEventCombiner = combiner;
    window->setupForm();

    // A queued signal copies its arguments through Qt's metatype system, so types that cross
    // threads have to be registered there.
    qRegisterMetaType<TarvelSettings>("TarvelSettings");
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    qRegisterMetaType<DeviceIndexEnabledMap>("DeviceIndexEnabledMap");
    qRegisterMetaType<LldpInfoCache>("LldpInfoCache");

    // The base router and this one keep separate pointers to the window, the latter with the
    // derived type, and both have to be set.
    router.setReadoutAppMainWindow(window);
    router.mainWindow = window;
    // A copy of the pointer, read after setupForm(); a dialog created in its place later would not
    // be seen by the router.
    router.calibrationDialog = window->calibrationDialog;
    router.monitorCombiner = combiner;

    combiner->setObjectName(QStringLiteral("MonEvCombiner"));
    new ThreadController(combiner, window);

    window->finishWindow();
    window->show();
    return window;
}

void destroyKivraWindowSide(KivraMainWindow *window)
{
    // The router's pointers to the window and its dialog are not cleared here, so nothing may wire
    // through them afterwards until the router has been reset.
    delete window;
}
