/*
 * Turns local and remote start and stop requests into state machine requests and keeps one
 * companion with its board object per DeviceIndex. addDevice links a new board to the core, its
 * companion and the window parts and dispatchers that the router knows; removeDevice drops the
 * core's hold on it. Board statuses arrive in deviceStatusUpdated, which keeps the latest of each
 * board and raises a run error while one is disconnected in a run.
 */
#include "YitKibCore.h"

#include "KibDevice.h"
#include "KibDeviceGlobal.h"
#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"
#include "gui/RcCountersModel.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibMainWindow.h"

#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>

#include <QDebug>

#include <memory>

YitKibCore::YitKibCore(QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new DravnetDeviceMgrFsm(this);
    fsm->setObjectName(QStringLiteral("DravnetDeviceMgrFsm"));
    configDb = new ReadoutAppConfigDb(this);
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    // Takes the address of a member of configDb, so configDb must be created first.
    setRunSequence({FsmState::Preparing, &config, &configDb->programConfigIndex});
}

YitKibCore::~YitKibCore()
{
    // The router outlives every core; it must not keep wiring to this one.
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    // Another core may have registered since; its entry must stay.
    if (router.core == this)
        router.releaseCore();
    devices.clear();
}

BaseFsm *YitKibCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig YitKibCore::getBaseAppConfig() const
{
    return config;
}

void YitKibCore::announceProgram()
{
    ReadoutAppCore::announceProgram(configDb->programConfigIndex);
}

// ---- runs ----

void YitKibCore::performLocalStart()
{
    runId.reset(true);
    // A local start has no event number; clearing it keeps an earlier one from reaching the boards
    // through preRunReset.
    startEvNum = QVariant();
    requestRunStart();
}

void YitKibCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void YitKibCore::remoteStartRequest(const RcRunId &newRunId, const QVariant &evNum)
{
    acceptRemoteStart(newRunId, evNum);
}

void YitKibCore::remoteStopRequest(const RcRunId &newRunId, const QVariant &)
{
    stopOnRemoteRequest(newRunId);
}

void YitKibCore::onRemoteStatusUpdated(const RemoteControlServerStatus &status)
{
    if (programDescription.updateProgramInterface(ProgramInterfaceType::RemoteControl, 0, status.auxWord2,
                                                  status.auxFlag, !status.connected, status.hostAddress,
                                                  status.auxWord3))
        emit updateProgramDescription(programDescription);
    // Needs the previous connection state, so remoteStatus may be overwritten only afterwards.
    stopRunOnLostPeer(remoteStatus.connected, status.connected);
    remoteStatus = status;
}

void YitKibCore::prepareRun()
{
    sendRunFlags(config, false);
    emit preRunReset(startEvNum);
}

// ---- configuration and board set ----

void YitKibCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    takeConfig(config, newConfig, AnnounceRunState | RefreshStreamsOnNewSet,
               [this](const DeviceIndex &index) { return devices.contains(index); });
}

void YitKibCore::addDevice(const DeviceIndex &index)
{
    // index is captured by reference here, so this function must run before addDevice returns; the
    // counters link below outlives the call and copies it.
    guardDeviceConnect(index, [this, &index] {
        std::unique_ptr<KibDevice> made(new KibDevice(index));
        QSharedPointer<KibDeviceGlobal> companion(new KibDeviceGlobal(made.get()));
        made.release(); // the companion owns it from here on
        auto *board = qobject_cast<KibDevice *>(companion->getDevice());
        YitKibSignalRouter &router = YitKibSignalRouter::instance();
        router.connect_device(companion.data(), board);

        // Qt calls directly connected slots in the order they were connected, so the core has
        // stored a status before the companion and the window see it.
        connect(board, &KibDevice::statusUpdated, this, &YitKibCore::deviceStatusUpdated);
        connect(board, &KibDevice::statusUpdated, companion.data(), &KibDeviceGlobal::deviceStatusUpdated);
        connect(this, &YitKibCore::preRunReset, board, &KibDevice::preRunReset);
        // ---- window links: made only with a window (the router's window members are null without one) ----
        if (YitKibMainWindow *window = router.mainWindow) {
            connect(board, &QtVuskDevice::statusUpdated, window, &ReadoutAppMainWindow::setStatus);
            connect(board, &KibDevice::statusUpdated, window, &YitKibMainWindow::deviceStatusUpdated);
            connect(window, &YitKibMainWindow::softReset, board, &KibDevice::resetAll);
            connect(window, &YitKibMainWindow::softClear, board, &KibDevice::softClear);
            connect(window, &YitKibMainWindow::dravnet_dump_reset_all, companion.data(), &DravnetVuskDevGlobal::resetDravnet);
        }
        // The signal carries no board index, so the link adds it. The model is the context object:
        // Qt drops the link when the model is deleted, and the captured pointer is not used after
        // that.
        for (const QPointer<RcCountersModel> &model : qAsConst(router.countersModels))
            if (RcCountersModel *counters = model.data())
                // The model names the board its numbers belong to.
                connect(board, &KibDevice::countersUpdated, counters,
                        [counters, index](const BaseDevCountersMap &st) { counters->setCounters(index, st); });
        if (YitKibDeviceChModel *model = router.chModel)
            connect(board, &KibDevice::countersUpdated, model, &YitKibDeviceChModel::deviceStatusUpdated);
        // ---- end of window links ----

        if (DeviceDispatcher *boardDispatcher = router.deviceDispatcher) {
            boardDispatcher->subscribeHostAddressUpdates(board, index);
            // Comes after the status and counter links, so the first values of the board already
            // have receivers.
            boardDispatcher->tryConnect(index);
        }
        connect(board, &KibDevice::deviceInfoUpdated, KibConfigDispatcher::instance(),
                &KibConfigDispatcher::deviceInfoUpdated);
        // Without this entry the companion, and the board with it, would go away when the function
        // returns.
        devices.insert(index, companion);
    });
}

void YitKibCore::removeDevice(const DeviceIndex &index)
{
    devices.remove(index);
    // A board no longer in use is no longer a lost board either.
    deviceStatuses.remove(index);
}

void YitKibCore::deviceStatusUpdated(const YitKibStatus &status)
{
    // Stored outside runs too, so a board lost before the start is reported at the first status
    // that arrives during the run.
    deviceStatuses.insert(status.index, status);
    if (!isRun())
        return;
    // The arriving status is looked at first, then the kept ones in index order. With board A
    // disconnected and B sending, every status of B finds A again, so the error is repeated until
    // A returns, is removed or the run ends.
    const YitKibStatus *lost = status.connected ? nullptr : &status;
    if (!lost)
        for (const YitKibStatus &kept : qAsConst(deviceStatuses))
            if (!kept.connected) {
                lost = &kept;
                break;
            }
    if (lost)
        sendRunError(runId, lost->getDeviceIdent() + QStringLiteral(" disconnected"));
}
