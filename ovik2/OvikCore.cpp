/*
 * Joins boards, state machine, configuration and remote control into the program's readout core.
 * The constructor fills the shared router with the core's objects and then has it connect them;
 * addDevice() later links each board in the same way. Local, peer and timed starts all go through
 * requestRunStart(), and state changes come back through onFsmStateChange(). A timed run also
 * gathers one blocked-event count per board after it ends: telnetRunPending covers the run and the
 * gathering, telnetRunActive the run alone, and timedRunFinished() closes both.
 */
#include "OvikCore.h"

#include "OvikDevice.h"
#include "OvikDeviceGlobal.h"
#include "OvikSignalRouter.h"
#include "OvikTelnetRemoteControl.h"
#include "OvikWindowWiring.h"
#include "config/OvikConfigDispatcher.h"

#include <lib-common/CalResult.h>
#include <qem-daq/app/ThreadController.h>
#include <qem-daq/config/CalConfig.h>
#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpInfo.h>
#include <qem-daq/fsm/AdcDeviceMgrFsm.h>
#include <qem-daq/rc/RunDocument.h>
#include <qem-daq/rc/RunLogicController.h>

#include <QDebug>
#include <QStringList>

OvikCore::OvikCore(bool telnetRcPortSet, quint32 telnetRcPort, QObject *parent) : ReadoutAppCore(parent)
{
    fsm = new AdcDeviceMgrFsm(this);
    fsm->setObjectName(QStringLiteral("AdcDeviceMgrFsm"));
    configDb = new ReadoutAppConfigDb(this);
    calConfigDb = new CalConfigDb(this);

    // It gets no parent because Qt cannot move an object with a parent to another thread, and a
    // ThreadController takes it over below.
    if (telnetRcPortSet)
        telnetRc = new OvikTelnetRemoteControl(quint16(telnetRcPort));

    // This timer limits the wait for the boards' counts after a timed run; when it expires, the
    // report goes out with the counts received so far.
    m_timedRunReportTimer.setSingleShot(true);
    m_timedRunReportTimer.setInterval(defaultTimedRunReportTimeoutMs);
    connect(&m_timedRunReportTimer, &QTimer::timeout, this, [this] { finishTimedRunReport(true); });

    // The sequence is given the addresses of config, the program's configuration index and calKey,
    // so these must stay valid as long as it uses them.
    setRunSequence({FsmState::Starting, &config, &configDb->programConfigIndex, ErrorEndsRun::WhenConfigRuns, &calKey});

    // Queued connections can only carry types known to Qt's meta-type system, so registration
    // comes before the router connects anything.
    registerMetaTypes();

    OvikSignalRouter *router = OvikSignalRouter::instance();
    router->deviceDispatcher = deviceDispatcher;
    router->calConfigDb = calConfigDb;
    router->core = this;
    router->configDb = configDb;
    router->setReadoutAppCore(this);
    router->setDeviceMgrFsm(fsm);

    if (telnetRc) {
        router->telnetRc = telnetRc;
        telnetRc->setObjectName(QStringLiteral("OvikTelnetRemoteControl"));
        new ThreadController(telnetRc, this);
    }

    // The router's pointers are filled before this call, the remote control's included, so the
    // wiring can find every object made above.
    router->connectAll();

    announceProgram(configDb->programConfigIndex);
}

OvikCore::~OvikCore()
{
    // The router outlives every core; it must not keep wiring to this one.
    OvikSignalRouter *router = OvikSignalRouter::instance();
    // Another core may have put itself into the router since; its pointers must then stay.
    if (router->core == this) {
        router->core = nullptr;
        router->telnetRc = nullptr;
        router->configDb = nullptr;
        router->calConfigDb = nullptr;
        router->deviceDispatcher = nullptr;
        router->remoteControlServer = nullptr;
        router->deviceMgrFsm = nullptr;
        router->setReadoutAppCore(nullptr);
    }
    m_timedRunReportTimer.stop();
    // Dropping the shared pointers here comes before the QObject destructor deletes the core's
    // children. A companion deleted now leaves the child list, so it is not deleted twice.
    devices.clear();
}

void OvikCore::registerMetaTypes()
{
    qRegisterMetaType<CalResult>("CalResult");
    qRegisterMetaType<CalConfig>("CalConfig");
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    qRegisterMetaType<LldpInfoCache>("LldpInfoCache");
    qRegisterMetaType<RunDocument>("RunDocument");
    qRegisterMetaType<TdcCoreStatus>("TdcCoreStatus");
    // Everything that crosses to and from the text remote control's thread.
    qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
    qRegisterMetaType<ConfigKey>("ConfigKey");
    qRegisterMetaType<FsmState>("FsmState");
    qRegisterMetaType<TelnetBlockedEvents>("TelnetBlockedEvents");
    qRegisterMetaType<OvikTelnetParam>("OvikTelnetParam");
}

bool OvikCore::isRun() const
{
    return config.isRun();
}

BaseFsm *OvikCore::getFsm() const
{
    return fsm;
}

BaseDeviceAppConfig OvikCore::getBaseAppConfig() const
{
    return config;
}

// ---- configuration and board set ----

void OvikCore::setConfig(const ConfigKey &, const BaseDeviceAppConfig &newConfig)
{
    // The predicate tells takeConfig() whether a board of the new configuration already has an
    // entry in devices.
    takeConfig(config, newConfig, AnnounceRunState | RefreshStreamsOnNewSet,
               [this](const DeviceIndex &index) { return devices.contains(index); });
}

void OvikCore::addDevice(const DeviceIndex &index)
{
    // An index with a zero kind or serial names no board and is ignored.
    if (index.deviceId == 0 || index.serial == 0)
        return;
    auto *board = new OvikDevice(index);
    auto *companion = new OvikDeviceGlobal(board, this);
    OvikSignalRouter *router = OvikSignalRouter::instance();
    router->connect_device(companion, board);

    connect(board, &QtVuskDevice::statusUpdated, this, &OvikCore::setDeviceStatus);
    // The run logic counts each board's events from its status.
    if (runLogicController)
        connect(board, &QtVuskDevice::statusUpdated, runLogicController, &RunLogicController::setDeviceStatus);
    if (router->mainWindow) {
        // Links to the window: build parameters, status, soft reset, stream reset, TTL start-up
        // settings, trigger-control and FIR-filter build parameters. The calibration dialog's
        // start is linked once, in the router, not here per board.
        connectOvikWindowToBoard(router->mainWindow, board, companion);
    }
    connect(this, &OvikCore::startOvikCalibration, board, &OvikDevice::startOvikCalibration);
    connect(this, &OvikCore::startAdcSrdDesCalibration, board, &ModularVuskDevice::startAdcSrdDesCalibration);
    connect(this, &OvikCore::preRunReset, board, &OvikDevice::preRunReset);
    connect(this, &OvikCore::preRunCheck, companion, &OvikDeviceGlobal::preRunCheck);
    connect(board, &ModularVuskDevice::calibrateFinished, fsm, &AdcDeviceMgrFsm::setDevCalKey);
    // The subscription comes before tryConnect(), so an address update raised while connecting
    // already finds the board listening.
    deviceDispatcher->subscribeHostAddressUpdates(board);

    deviceDispatcher->tryConnect(index);
    if (router->configDispatcher)
        router->configDispatcher->forwardDeviceConfig(board);

    OvikConfigDispatcher *dispatcher = OvikConfigDispatcher::instance();
    // Calibration results travel both ways between board and dispatcher. A unique connection
    // refuses a second identical link, so no result is delivered twice.
    connect(dispatcher, &OvikConfigDispatcher::calResultChanged, board, &OvikDevice::setCalResult, Qt::UniqueConnection);
    connect(board, &OvikDevice::calResultChanged, dispatcher, &OvikConfigDispatcher::setCalResult, Qt::UniqueConnection);
    dispatcher->logConnection(board, QStringLiteral("CalResult"), QStringLiteral("<->"));

    // From here the shared pointer owns the companion; removeDevice() lets go of it by erasing
    // this entry.
    devices.insert(index, QSharedPointer<OvikDeviceGlobal>(companion));
}

void OvikCore::removeDevice(const DeviceIndex &index)
{
    devices.remove(index);
}

// ---- runs ----

void OvikCore::performLocalStart()
{
    // An invalid QVariant stands for no event number, so one left from an earlier remote start is
    // not reused.
    startEvNum = QVariant();
    markLocalRun();
    requestRunStart();
}

void OvikCore::markLocalRun()
{
    // The peer hears of the run under the identity kept from its last start, marked as not its own.
    if (currentState() == FsmState::Ready)
        runId.local = true;
}

void OvikCore::performLocalStop()
{
    requestState(FsmState::Stopping);
}

void OvikCore::remoteStartRequest(const RcRunId &id, const QVariant &evNum)
{
    // A refused request returns before runId and startEvNum change, so the current run keeps its
    // identity.
    if (!checkRunStateForPeer(FsmState::Ready, id))
        return;
    runId = id;
    startEvNum = evNum;
    requestRunStart();
}

void OvikCore::remoteStopRequest(const RcRunId &id, const QVariant &)
{
    checkStopRunIndex(id);
    if (checkRunStateForPeer(FsmState::Running, id)) {
        requestState(FsmState::Stopping);
        return;
    }
    // A stop that arrives during the start fails the Running check above, so the start is broken
    // off through Error instead of Stopping.
    if (currentState() == FsmState::Starting)
        requestState(FsmState::Error);
}

void OvikCore::remoteStatusUpdated(const RemoteControlServerStatus &status)
{
    // The base class call can change remoteConnected, so the old value is kept to tell a change of
    // link from a plain status update.
    const bool wasConnected = remoteConnected;
    ReadoutAppCore::remoteStatusUpdated(status);
    if (remoteConnected == wasConnected)
        return;
    if (!isRun())
        return;
    // Only the peer's own run ends with it; a monitoring client must not end the operator's run.
    if (runId.local) {
        qWarning().noquote() << QStringLiteral("Run-control peer %1 during a local run; the run goes on")
                                    .arg(remoteConnected ? QStringLiteral("connected") : QStringLiteral("lost"));
        return;
    }
    // A run under the peer's identity is stopped on either change of link, lost or newly made.
    stopCurrentRun();
}

void OvikCore::startCalibration_()
{
    requestState(FsmState::Calibrating);
}

void OvikCore::requestAdcSerDesCalibration(bool hardMode, const QString &dir)
{
    // The last two arguments are the members that beginSerDesCalibration() later sends to the
    // boards.
    requestSerDesCalibration(hardMode, dir, serDesHardMode, serDesResDir);
}

void OvikCore::onFsmStateChange(const FsmState &newState, const FsmState &oldState)
{
    // The timed run's end is taken before the run sequence's step for the entered state.
    if (telnetRunPending && telnetRunActive && (newState == FsmState::Error || newState == FsmState::Ready)) {
        // The timed run is over: from now on the boards' run statistics are its counts.
        telnetRunActive = false;
        // The timer must start before the check: with no board enabled the check finishes the
        // report at once and stops the timer. Started afterwards, it would keep running and could
        // cut a later timed run short.
        m_timedRunReportTimer.start();
        checkTimedRunReport();
    }
    ReadoutAppCore::onFsmStateChange(newState, oldState);
}

void OvikCore::beforeRunStart()
{
    // Boards are reset with the new event number and run identity before the check is sent, and
    // the old statuses are dropped before the new run collects its own.
    emit preRunReset(startEvNum, runId);
    emit preRunCheck();
    deviceStatuses.clear();
}

void OvikCore::reportRunStarted()
{
    qInfo().noquote() << QStringLiteral("Start completed successfully: %1").arg(runId.toString());
    sendRunDocument(config, configDb->programConfigIndex);
}

void OvikCore::beginCalibration(const ConfigKey &key)
{
    emit startOvikCalibration(key);
}

void OvikCore::beginSerDesCalibration(const ConfigKey &key)
{
    emit startAdcSrdDesCalibration(key, serDesHardMode, serDesResDir);
}

// ---- timed runs ----

void OvikCore::startTelnetRun()
{
    if (currentState() != FsmState::Ready)
        return;
    // A collection still waiting from the previous timed run is reported now, as far as it got,
    // so no count of that run is carried into this one.
    if (telnetRunPending && !telnetRunActive)
        finishTimedRunReport(true);
    // The counts and flags are set before the start is requested, so a start that fails at once is
    // still taken by onFsmStateChange() as the end of this timed run.
    blockedEvents.clear();
    telnetRunActive = true;
    telnetRunPending = true;
    startEvNum = QVariant();
    markLocalRun();
    requestRunStart();
}

void OvikCore::setDeviceStatus(const ModularDeviceStatus &status)
{
    // Counts are taken only between the run's end and its report. A later status replaces the
    // board's earlier count: if board A sends 5 and then 7 before board B sends 2, the report
    // holds 7 and 2.
    if (status.runStatistic && telnetRunPending && !telnetRunActive) {
        blockedEvents.insert(status.index, status.runStatistic->getCounter(RunStatistic::BlockedEvents));
        checkTimedRunReport();
    }
    ReadoutAppCore::setDeviceStatus(status);
}

void OvikCore::checkTimedRunReport()
{
    if (!telnetRunPending || telnetRunActive)
        return;
    // Only enabled boards are waited for, yet a count from another board that came in meanwhile
    // stays in the report.
    const QSet<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled();
    for (const DeviceIndex &index : enabled)
        if (!blockedEvents.contains(index))
            return;
    finishTimedRunReport(false);
}

void OvikCore::finishTimedRunReport(bool partial)
{
    // The last missing count, the timer and the next timed start can each lead here; this test
    // lets only the first of them report.
    if (!telnetRunPending)
        return;
    m_timedRunReportTimer.stop();
    if (partial) {
        QStringList missing;
        const QSet<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled();
        for (const DeviceIndex &index : enabled)
            if (!blockedEvents.contains(index))
                missing << index.toString();
        if (!missing.isEmpty()) {
            // QSet has no fixed order, so sorting keeps the message the same for the same boards.
            missing.sort();
            qWarning().noquote() << QStringLiteral("Timed run: no blocked-event count from %1; reporting the boards that reported")
                                        .arg(missing.join(QStringLiteral(", ")));
        }
    }
    // The counts are copied and the state cleared before the signal goes out. A directly connected
    // slot may then start the next timed run without its flags being reset afterwards.
    const TelnetBlockedEvents report = blockedEvents;
    telnetRunPending = false;
    blockedEvents.clear();
    emit timedRunFinished(report);
}
