/*
 * Keeps the boards and the held configuration and turns local and remote requests into run steps.
 * addDevice creates a board with its companion, and connectDevice links them to the objects that
 * the router holds at that moment, so an object the router gets later is not linked to boards
 * already added. In a run, prepareRun numbers and resets the data streams and beforeRunStart
 * resets the boards; both reach their receivers through signals, not through the board map.
 */
#include "WoxKibCore.h"

#include "WoxKibDevice.h"
#include "WoxKibDeviceGlobal.h"
#include "WoxKibSignalRouter.h"
#include "config/WoxKibConfigDispatcher.h"
#include "gui/WoxKibChModel.h"
#include "gui/WoxKibLogicForm.h"
#include "gui/WoxKibMainWindow.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/gui/blocks/Ek24TtlIoWidget.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/gui/blocks/TrigCtrlStatWidget.h>

#include <QDebug>

#include <climits>
#include <memory>

int WoxKibCore::nextDravnetSeqNum(int previous)
{
    // In unsigned arithmetic the sum is defined; one past the largest int starts the count again.
    const quint32 next = quint32(previous) + 1u;
    // Traced: 100 gives 101; 0 gives 1, which qMax lifts to 100; INT_MAX gives 2147483648, which
    // is too large and returns 100. A previous of -1 wraps to 0 and also ends at 100.
    if (next > quint32(INT_MAX))
        return firstDravnetSeqNum;
    return qMax(int(next), firstDravnetSeqNum);
}

WoxKibCore::WoxKibCore(QObject *parent) : ReadoutAppCore(parent)
{
    // The core is the parent of both objects, so QObject deletes them after the core's own
    // destructor body has run.
    fsm = new DravnetDeviceMgrFsm(this);
    configDb = new ReadoutAppConfigDb(this);
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    // The run sequence gets addresses, not copies: configDb must exist by this line, and config
    // must stay the same object for the core's whole life.
    setRunSequence({FsmState::Preparing, &config, &configDb->programConfigIndex});
}

WoxKibCore::~WoxKibCore()
{
    // The router outlives every core; it must not keep wiring to this one.
    WoxKibSignalRouter::instance()->forgetCore(this);
    // Releases the companions, and the boards they own, while the core's other members and its
    // child objects still exist. Left to member destruction, the order would depend on how the
    // members are declared.
    devices.clear();
}

BaseFsm *WoxKibCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig WoxKibCore::getBaseAppConfig() const
{
    return config;
}

// ---- configuration and board set ----

void WoxKibCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // The data-stream interfaces are not refreshed here.
    takeConfig(config, newConfig, {}, [this](const DeviceIndex &index) { return devices.contains(index); });
}

void WoxKibCore::addDevice(const DeviceIndex &index)
{
    guardDeviceConnect(index, [this, &index] {
        // Owned from creation: by this scope, then by the companion, then by the board map, so a
        // failure part-way leaves nothing behind.
        auto board = std::make_unique<WoxKibDevice>(index);
        QSharedPointer<WoxKibDeviceGlobal> companion(new WoxKibDeviceGlobal(board.get()));
        WoxKibDevice *device = board.release();
        connectDevice(companion.data(), device);
        // The board enters the map only after it is wired, so until then setConfig's test with
        // contains sees it as absent. An entry with the same index would be replaced and its
        // companion released.
        devices.insert(index, companion);
    });
}

void WoxKibCore::connectDevice(WoxKibDeviceGlobal *companion, WoxKibDevice *board)
{
    WoxKibSignalRouter *router = WoxKibSignalRouter::instance();
    router->connect_device(companion, board);

    // Qt removes these connections when either end is destroyed, so removeDevice has nothing to
    // disconnect.
    connect(this, &WoxKibCore::preRunReset, board, &WoxKibDevice::preRunReset);
    connect(this, &WoxKibCore::dravnetResetAll, companion, &DravnetVuskDevGlobal::resetDravnet);
    // The run logic counts each board's events from its status.
    connect(board, &QtVuskDevice::statusUpdated, this, &ReadoutAppCore::setStatus);

    // ---- window links: made only with a window (the router's window members are null without one) ----
    if (WoxKibChModel *model = router->chModel) {
        connect(board, &ModularVuskDevice::gix16SfpTrigBpUpdated, model, &WoxKibChModel::setGix16SfpTrigBp);
        connect(board, &WoxKibDevice::woxKibBpUpdated, model, &WoxKibChModel::setWoxKibBp);
        connect(board, &ModularVuskDevice::gixDecDesStatusUpdated, model, &WoxKibChModel::setGixDecDesStatus);
        connect(board, &QtVuskDevice::deviceConnected, model, &WoxKibChModel::onDeviceConnected);
    }
    if (Ek24TtlIoWidget *editor = router->ttlIoWidget)
        connect(board, &WoxKibDevice::ek24TtlIoBpUpdated, editor, &Ek24TtlIoWidget::setEk24TtlIoBuildParams);

    WoxKibConfigDispatcher *dispatcher = WoxKibConfigDispatcher::instance();
    // These two links need no window: the dispatcher fits the configured TTL list to the board
    // without a user interface as well.
    connect(board, &WoxKibDevice::ek24TtlIoBpUpdated, dispatcher, &WoxKibConfigDispatcher::setEk24TtlIoBuildParams);
    connect(board, &WoxKibDevice::ek24TtlIoStartupCfgUpdated, dispatcher, &WoxKibConfigDispatcher::setEk24TtlIoStartupCfg);

    if (ReadoutAppMainWindow *window = router->readoutAppMainWindow())
        connect(board, &QtVuskDevice::statusUpdated, window, &ReadoutAppMainWindow::setStatus);
    if (WoxKibMainWindow *window = router->mainWindow) {
        if (TrigCtrlStatWidget *trig = window->trigCtrlStatWidget())
            connect(board, &ModularVuskDevice::trigCtrlBpUpdated, trig, &TrigCtrlStatWidget::setTrigCtrlBp);
        if (WoxKibLogicForm *form = window->logicForm())
            connect(board, &WoxKibDevice::woxKibBpUpdated, form, &WoxKibLogicForm::setWoxKibBp);
    }
    // ---- end of window links ----

    if (DeviceDispatcher *boardDispatcher = router->deviceDispatcher) {
        // Connecting the board comes last. A signal emitted before its receiver is linked is lost,
        // so the build parameters and start-up words must find their links already made.
        boardDispatcher->subscribeHostAddressUpdates(board);
        boardDispatcher->tryConnect(board->getDeviceIndex());
    }
}

void WoxKibCore::removeDevice(const DeviceIndex &index)
{
    // Drops the map's reference; the companion and its board go with the last one. An unknown
    // index changes nothing.
    devices.remove(index);
}

// ---- runs ----

void WoxKibCore::performLocalStart()
{
    requestRunStart();
}

void WoxKibCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void WoxKibCore::onRemoteStartRequest(const RcRunId &newRunId, const QVariant &newStartEvNum)
{
    acceptRemoteStart(newRunId, newStartEvNum);
}

void WoxKibCore::onRemoteStopRequest(const RcRunId &newRunId, const QVariant &)
{
    stopOnRemoteRequest(newRunId);
}

void WoxKibCore::remoteStatusUpdated(const RemoteControlServerStatus &status)
{
    ReadoutAppCore::remoteStatusUpdated(status);
    // Compares the old connection flag with the new one, so remoteStatus may be overwritten only
    // afterwards. With the assignment first, a change from true to false would arrive here as
    // false and false, and the loss would go unnoticed.
    stopRunOnLostPeer(remoteStatus.connected, status.connected);
    remoteStatus = status;
}

void WoxKibCore::prepareRun()
{
    // The counter starts at 0, so the first run gets 100 and the second 101. The state machine is
    // given the number before the streams are reset with it.
    dravnetSeqNum = nextDravnetSeqNum(dravnetSeqNum);
    fsm->setDravnetSeqNum(dravnetSeqNum);
    emit dravnetResetAll(dravnetSeqNum);
}

void WoxKibCore::beforeRunStart()
{
    // Reaches the preRunReset slot of each board wired in connectDevice, with the start event
    // number held by the core.
    emit preRunReset(startEvNum);
}
