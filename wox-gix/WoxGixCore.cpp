/*
 * Brings trigger units into and out of the working set and turns local and remote requests into
 * runs. A new board is paired with its companion, linked to whatever objects the router holds at
 * that moment, and only then entered in the map that setConfig consults. The run sequence leads to
 * prepareRun, whose signal reaches the boards through the links made in connectDevice. The router
 * must therefore have its window objects before a board is added, because connectDevice does not
 * come back to link a board to a model that appears later.
 */
#include "WoxGixCore.h"

#include "WoxGixDevice.h"
#include "WoxGixDeviceGlobal.h"
#include "WoxGixSignalRouter.h"
#include "gui/Gix16Sfp/Gix16SfpModel.h"
#include "gui/Gix40Lvds/Gix40LvdsModel.h"
#include "gui/GixTtlIoWidget.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DeviceMgrFsm.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <QDebug>

#include <memory>

WoxGixCore::WoxGixCore(QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new DeviceMgrFsm(this);
    configDb = new ReadoutAppConfigDb(this);
    // Lets a DeviceIndex travel as an argument of queued signals, which need the type registered
    // at run time.
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    // The sequence takes addresses and not values: configDb must exist by now, and later
    // assignments to config are seen through the same pointer.
    setRunSequence({FsmState::Preparing, &config, &configDb->programConfigIndex});
}

WoxGixCore::~WoxGixCore() = default;

BaseFsm *WoxGixCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig WoxGixCore::getBaseAppConfig() const
{
    return config;
}

// ---- boards ----

void WoxGixCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // The lambda answers from the current map, so a unit counts as present only after addDevice
    // has finished with it.
    takeConfig(config, newConfig, RefreshStreamsOnNewSet,
               [this](const DeviceIndex &index) { return devices.contains(index); });
}

void WoxGixCore::addDevice(const DeviceIndex &index)
{
    guardDeviceConnect(index, [this, &index] {
        // Owned from its creation: the companion takes the board, and the companion goes with this
        // scope unless every step below succeeded.
        std::unique_ptr<WoxGixDevice> newBoard(new WoxGixDevice(index));
        QSharedPointer<WoxGixDeviceGlobal> companion(new WoxGixDeviceGlobal(newBoard.get()));
        // From here the companion alone owns the board; the plain pointer serves the wiring and is
        // valid as long as the companion lives.
        WoxGixDevice *board = newBoard.release();
        connectDevice(companion.data(), board);
        // Inserted last, so a throw from connectDevice leaves the map untouched. An entry already
        // under this index would be replaced, and its companion destroyed once nothing else holds
        // it.
        devices.insert(index, companion);
    });
}

void WoxGixCore::connectDevice(WoxGixDeviceGlobal *companion, WoxGixDevice *board)
{
    WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
    router->connect_device(companion, board);
    // Carries the one emission in prepareRun to this board. Qt drops the link by itself when the
    // board is destroyed.
    connect(this, &WoxGixCore::preRunReset, board, &WoxGixDevice::preRunReset);
    // ---- window links: the router's window objects are null without a window ----
    if (Gix16SfpModel *model = router->gix16SfpModel) {
        connect(board, &ModularVuskDevice::gix16SfpTrigBpUpdated, model, &Gix16SfpModel::setGix16SfpTrigBp);
        connect(board, &ModularVuskDevice::gixDecDesBpUpdated, model, &Gix16SfpModel::setGixDesDecBp);
        connect(board, &ModularVuskDevice::gixDecDesStatusUpdated, model, &Gix16SfpModel::setGixDecDesStatus);
        connect(board, &QtVuskDevice::deviceConnected, model, &Gix16SfpModel::onDeviceConnected);
    }
    if (Gix40LvdsModel *model = router->gix40LvdsModel) {
        connect(board, &ModularVuskDevice::gixDecDesBpUpdated, model, &Gix40LvdsModel::setGixDesDecBp);
        connect(board, &ModularVuskDevice::gix40LvdsLuminosityBpUpdated, model, &Gix40LvdsModel::setGix40LvdsLuminosityBp);
        connect(board, &ModularVuskDevice::gix40LvdsTofTriggerBpUpdated, model, &Gix40LvdsModel::setGix40LvdsTofTriggerBp);
        connect(board, &ModularVuskDevice::gix40LvdsLuminosityStatusUpdated, model,
                &Gix40LvdsModel::setGix40LvdsLuminosityStatus);
        connect(board, &ModularVuskDevice::gix40LvdsTofTriggerStatusUpdated, model,
                &Gix40LvdsModel::setGix40LvdsTofTriggerStatus);
        connect(board, &QtVuskDevice::deviceConnected, model, &Gix40LvdsModel::onDeviceConnected);
    }
    // The editors were subscribed to the dispatcher once, by the router; here only the board's report.
    for (GixTtlIoWidget *editor : {router->ttlIo16SfpWidget, router->ttlIo40LvdsWidget})
        if (editor)
            connect(board, &WoxGixDevice::ttlIoStartupCfg, editor, &GixTtlIoWidget::setTtlIoStartupCfg);
    if (ReadoutAppMainWindow *window = router->readoutAppMainWindow())
        connect(board, &QtVuskDevice::statusUpdated, window, &ReadoutAppMainWindow::setStatus);

    // Connecting comes after all the links above, because the board reports its connection and its
    // start-up TTL setting at that moment and a receiver linked later would miss both.
    if (DeviceDispatcher *dispatcher = router->deviceDispatcher) {
        dispatcher->subscribeHostAddressUpdates(board);
        dispatcher->tryConnect(board->getDeviceIndex());
    }
}

void WoxGixCore::removeDevice(const DeviceIndex &index)
{
    // Drops the map's reference. If it was the last, the companion goes and takes the board with
    // it, along with their signal links; an index that is not in the map changes nothing.
    devices.remove(index);
}

// ---- runs ----

void WoxGixCore::performLocalStart()
{
    // The run id and the start event are reset before the run is requested, so nothing from an
    // earlier run is carried into this one. The empty variant tells the boards that no event
    // number was given.
    runId.reset(true);
    startEvNum = QVariant();
    requestRunStart();
}

void WoxGixCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void WoxGixCore::remoteStartRequest(const RcRunId &newRunId, const QVariant &evNum)
{
    acceptRemoteStart(newRunId, evNum);
}

void WoxGixCore::remoteStopRequest(const RcRunId &newRunId, const QVariant &)
{
    // Only the run id is passed on; an event number sent with a stop request is not used here.
    stopOnRemoteRequest(newRunId);
}

void WoxGixCore::remoteStatusUpdated(const RemoteControlServerStatus &status)
{
    ReadoutAppCore::remoteStatusUpdated(status);
    // Needs the held flag and the new one, so remoteStatus is overwritten only afterwards. When a
    // peer drops, the pair is true and false; with the assignment first both would be false and
    // the loss could not be seen.
    stopRunOnLostPeer(remoteStatus.connected, status.connected);
    remoteStatus = status;
}

void WoxGixCore::prepareRun()
{
    sendRunFlags(config, false);
    // The value is the one left by the start request; after a local start it is the empty variant.
    emit preRunReset(startEvNum);
}
