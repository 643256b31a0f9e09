/*
 * Ties the main window, its calibration dialog and its widgets to the state machine, the core, the
 * remote-control server, the two dispatchers and the boards. Each function first checks its two
 * main pointers, then makes Qt connections, so later traffic runs by signals and nothing is stored
 * here. Configuration makes a round trip: a dispatcher signal fills a widget or model, and an edit
 * there goes back to the dispatcher's setter. Widgets fetched from the window may be null and are
 * then left out, while the calibration dialog must already exist.
 */
#include "OvikWindowWiring.h"

#include "OvikCore.h"
#include "OvikDevice.h"
#include "OvikDeviceGlobal.h"
#include "OvikMainWindow.h"
#include "config/OvikConfigDispatcher.h"
#include "gui/CalibrationDialog.h"

#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/gui/dialogs/AdcSerDesCalDialog.h>
#include <qem-daq/gui/models/DeviceChModel.h>
#include <qem-daq/gui/models/DeviceChTreeView.h>
#include <qem-daq/gui/blocks/FirFilterWidget.h>
#include <qem-daq/gui/blocks/RunLogicWidget.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>
#include <qem-daq/gui/blocks/TtlIoWidget.h>
#include <qem-daq/gui/blocks/WaveBlcWidget.h>
#include <qem-daq/rc/RemoteControlServer.h>
#include <qem-daq/rc/RunLogicController.h>

// Call this once for a given pair: these are plain connections, so a second call would deliver
// each state change twice to the same receiver.
void connectOvikWindowToFsm(OvikMainWindow *window, DeviceMgrFsm *fsm)
{
    if (!window || !fsm)
        return;
    QObject::connect(fsm, &BaseFsm::stateChanged, window, &ReadoutAppMainWindow::onFsmStateChange);
    // The dialog enables its buttons from the state given here, so without this link Calibrate and
    // Clear would keep the setting they had at start.
    QObject::connect(fsm, &BaseFsm::stateChanged, window->calibrationDialog, &CalibrationDialog::onFsmStateChange);
    QObject::connect(window, &OvikMainWindow::printFsmInputs, fsm, &BaseFsm::printFsmInput);
    if (TtlIoWidget *ttl = window->widgetTtl())
        QObject::connect(fsm, &BaseFsm::stateChanged, ttl, &TtlIoWidget::onFsmStateChange);
    if (TrigCtrlStatWidget *trig = window->trigCtrlStatWidget())
        QObject::connect(fsm, &BaseFsm::stateChanged, trig, &TrigCtrlStatWidget::onFsmStateChange);
}

// Requests flow from the window to the core here. The local start and stop links are plain
// connections, so repeating the call would run the core's slot twice for one signal.
void connectOvikWindowToCore(OvikMainWindow *window, OvikCore *core)
{
    if (!window || !core)
        return;
    if (AdcSerDesCalDialog *serDes = window->adcSerDesCalDialog)
        QObject::connect(serDes, &AdcSerDesCalDialog::requestCalibration, core, &OvikCore::requestAdcSerDesCalibration);
    QObject::connect(window, &OvikMainWindow::performLocalStart, core, &OvikCore::performLocalStart);
    QObject::connect(window, &OvikMainWindow::performLocalStop, core, &OvikCore::performLocalStop);
    // The widget receives the controller object itself instead of a signal link, so
    // core->runLogicController has to be set before this function runs.
    if (RunLogicWidget *runLogic = window->runLogicWidget())
        runLogic->setController(core->runLogicController);
    // Once per process: a click starts one calibration, however many boards there are.
    QObject::connect(window->calibrationDialog, &CalibrationDialog::startCalibration, core, &OvikCore::startCalibration_,
                     Qt::UniqueConnection);
}

// The dialog stores the connected flag from this signal and combines it with the state from
// connectOvikWindowToFsm, so its Calibrate rule depends on both functions having been called.
void connectOvikWindowToRemoteControl(OvikMainWindow *window, RemoteControlServer *server)
{
    if (!window || !server)
        return;
    QObject::connect(server, &RemoteControlServer::connectionStatusUpdated, window->calibrationDialog,
                     &CalibrationDialog::onRemoteStatusUpdated);
}

// Most links here come in pairs, one for each direction, and use Qt::UniqueConnection, so Qt
// refuses the same link when it is made again.
void connectOvikWindowToConfigDispatcher(OvikMainWindow *window, OvikConfigDispatcher *dispatcher)
{
    if (!window || !dispatcher)
        return;
    const QString both = QStringLiteral("<->");
    // The channel model is handed to the dispatcher's own subscribeConfig instead of being linked
    // signal by signal as below.
    dispatcher->subscribeConfig(window->deviceChModel);

    // The dialog's constructor creates the model, so this pointer is valid as soon as the dialog
    // is built.
    CalibrationModel *calModel = window->calibrationDialog->model;
    QObject::connect(dispatcher, &OvikConfigDispatcher::calConfigChanged, calModel, &CalibrationModel::setCalConfig,
                     Qt::UniqueConnection);
    // Runs when the user clears results. The dispatcher compares the record with its cache,
    // commits a changed one and sends it back through the link above, where the model finds it
    // equal to its own and stops. Those two comparisons keep the pair from looping.
    QObject::connect(calModel, &CalibrationModel::calConfigChanged, dispatcher, &OvikConfigDispatcher::setCalConfig,
                     Qt::UniqueConnection);
    // The arrow text describes the two connections just made; change it if one direction is
    // removed.
    dispatcher->logConnection(calModel, QStringLiteral("CalConfig"), both);

    if (TtlIoWidget *ttl = window->widgetTtl()) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::ttlCfgChanged, ttl, &TtlIoWidget::setTtlCfg,
                         Qt::UniqueConnection);
        QObject::connect(ttl, &TtlIoWidget::ttlCfgChanged, dispatcher, &BaseConfigDispatcher::setTtlCfg,
                         Qt::UniqueConnection);
        dispatcher->logConnection(ttl, QStringLiteral("TtlCfg"), both);
    }
    if (TrigCtrlStatWidget *trig = window->trigCtrlStatWidget()) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::trigCtrlStatConfigChanged, trig,
                         &TrigCtrlStatWidget::setTrigCtrlStatConfig, Qt::UniqueConnection);
        QObject::connect(trig, &TrigCtrlStatWidget::trigCtrlStatConfigChanged, dispatcher,
                         &BaseConfigDispatcher::setTrigCtrlStatConfig, Qt::UniqueConnection);
        dispatcher->logConnection(trig, QStringLiteral("TrigCtrlStatConfig"), both);
    }
    if (FirFilterWidget *fir = window->firFilterWidget()) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::firFilterConfigChanged, fir,
                         &FirFilterWidget::setFirFilterConfig, Qt::UniqueConnection);
        QObject::connect(fir, &FirFilterWidget::firFilterConfigChanged, dispatcher,
                         &BaseConfigDispatcher::setFirFilterConfig, Qt::UniqueConnection);
        dispatcher->logConnection(fir, QStringLiteral("FirFilterConfig"), both);
    }
    if (WaveBlcWidget *blc = window->waveBlcWidget()) {
        QObject::connect(dispatcher, &BaseConfigDispatcher::waveBlcConfigChanged, blc, &WaveBlcWidget::setWaveBlcConfig,
                         Qt::UniqueConnection);
        QObject::connect(blc, &WaveBlcWidget::waveBlcConfigChanged, dispatcher, &BaseConfigDispatcher::setWaveBlcConfig,
                         Qt::UniqueConnection);
        dispatcher->logConnection(blc, QStringLiteral("WaveBlcConfig"), both);
    }
}

// The calibration model is linked both ways and uniquely. The three widgets below merely receive
// the list, through plain connections that a repeated call would double.
void connectOvikWindowToDeviceDispatcher(OvikMainWindow *window, DeviceDispatcher *devices)
{
    if (!window || !devices)
        return;
    CalibrationModel *calModel = window->calibrationDialog->model;
    QObject::connect(calModel, &CalibrationModel::deviceListChanged, devices, &DeviceDispatcher::setDeviceList,
                     Qt::UniqueConnection);
    QObject::connect(devices, &DeviceDispatcher::deviceListChanged, calModel, &CalibrationModel::setDeviceList,
                     Qt::UniqueConnection);
    devices->logConnection(calModel, QStringLiteral("DeviceList"), QStringLiteral("<->"));
    if (FirFilterWidget *fir = window->firFilterWidget())
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, fir, &FirFilterWidget::setDeviceList);
    if (TrigCtrlStatWidget *trig = window->trigCtrlStatWidget())
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, trig, &TrigCtrlStatWidget::setDeviceList);
    if (DeviceChTreeView *tree = window->deviceTreeView())
        QObject::connect(devices, &DeviceDispatcher::deviceListChanged, tree, &DeviceChTreeView::setDeviceList);
}

// Meant to be called for each board in turn. All boards share one window, so their information and
// status arrive at the same slots, while one softReset signal from the window reaches all the
// boards linked here. Plain connections mean one call per board.
void connectOvikWindowToBoard(OvikMainWindow *window, OvikDevice *board, OvikDeviceGlobal *companion)
{
    if (!window || !board)
        return;
    QObject::connect(board, &OvikDevice::deviceInfoUpdated, window, &OvikMainWindow::deviceInfoUpdated);
    QObject::connect(board, &QtVuskDevice::statusUpdated, window, &OvikMainWindow::deviceStatusUpdated);
    QObject::connect(window, &OvikMainWindow::softReset, board, &OvikDevice::softReset);
    // The companion is optional, unlike the board: without it the stream reset is left unlinked
    // and the rest still works.
    if (companion)
        QObject::connect(window, &OvikMainWindow::dravnet_reset_all, companion, &DravnetVuskDevGlobal::resetDravnet);
    if (TtlIoWidget *ttl = window->widgetTtl())
        QObject::connect(board, &OvikDevice::ttlIoStartupCfg, ttl, &TtlIoWidget::setStartUpCfg);
    if (TrigCtrlStatWidget *trig = window->trigCtrlStatWidget())
        QObject::connect(board, &ModularVuskDevice::trigCtrlBpUpdated, trig, &TrigCtrlStatWidget::setTrigCtrlBp);
    if (FirFilterWidget *fir = window->firFilterWidget())
        QObject::connect(board, &ModularVuskDevice::firFilterBpUpdated, fir, &FirFilterWidget::setFirFilterBp);
}
