// The core in the process with the framework's services: it follows the enabled boards, wires the
// router, sends the run document on Running only, reacts to a lost run-control peer, and turns
// gate counters into metrics.

#include "HovCore.h"
#include "HovDeviceGlobal.h"
#include "HovSignalRouter.h"
#include "HovStatusPublisher.h"

#include "FreePort.h"
#include "CoreWaits.h"
#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/publish/MetricSender.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const DeviceIndex boardA(0xD8, 0xA2);
const DeviceIndex boardB(0xD8, 0xB3);


// Takes the document by value, so the caller's stays as it was, and boards in neither list keep
// their flag. The disabled list is applied last and wins for a board named in both.
BaseDeviceAppConfig withBoards(BaseDeviceAppConfig config, const QList<DeviceIndex> &enabled,
                               const QList<DeviceIndex> &disabled = {})
{
    for (const DeviceIndex &index : enabled)
        config.findDevice(index).enabled = true;
    for (const DeviceIndex &index : disabled)
        config.findDevice(index).enabled = false;
    return config;
}

RemoteControlServerStatus peer(bool connected)
{
    RemoteControlServerStatus status;
    status.connected = connected;
    return status;
}

// Gate i counts 100 + i full and 10 + i active, so each number in a metric line tells its gate and
// kind. With 0 gates the cycle block still exists but is empty, which differs from having no
// block.
HovStatus statusWithGates(int gates)
{
    HovStatus status;
    status.index = boardA;
    HovCycleStatus cycle;
    for (int i = 0; i < gates; ++i) {
        HovGateStatus gate;
        gate.fullGateCnt = quint32(100 + i);
        gate.activeGateCnt = quint32(10 + i);
        cycle.gates.append(gate);
    }
    status.cycleStatus = cycle;
    return status;
}

using States = QList<FsmState>;
using Flags = QList<bool>;

} // namespace

// One core serves all tests, since starting it takes a state machine, a database and a port. A
// test that changes its boards, flags or state therefore has to bring it back before the next one
// runs.
class tst_HovCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wiring();
    void boardSetFollowsTheConfiguration();
    void runDocumentOnRunningOnly_data();
    void runDocumentOnRunningOnly();
    void lostPeer_data();
    void lostPeer();
    void metrics_data();
    void metrics();

private:
    // Not a slot, so QtTest does not run it as a test.
    bool reach(FsmState state);

    // Holds the core's database file; declared before the core so that it is removed after it.
    QTemporaryDir m_dir;
    std::unique_ptr<HovCore> m_core;
    // Receives what MetricSender sends; unread datagrams stay queued from one test to the next.
    QUdpSocket m_metrics;
};

void tst_HovCore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Module, database path and port are set before the core is made, so that it starts with them
    // and not with the user's own settings.
    Globals::instance().daqModule = DaqModule::Hov16veProgram;
    FrameworkOptions &options = FrameworkOptions::instance();
    options.dbPath = m_dir.filePath("config.sqlite");
    options.rcPort = freeTcpPort();
    // Port 0 lets the system choose a free one; localPort() is only known after the bind.
    QVERIFY(m_metrics.bind(QHostAddress(QHostAddress::LocalHost), 0));
    MetricSender::instance().setTarget("127.0.0.1", m_metrics.localPort());

    m_core = std::make_unique<HovCore>();
    // The later tests take a core in Ready for granted.
    QVERIFY(reach(FsmState::Ready));
}

void tst_HovCore::cleanupTestCase()
{
    // Ends the core here, while the metrics socket still exists; left to the destructor, the
    // socket, declared later, would go first.
    m_core.reset();
}

bool tst_HovCore::reach(FsmState state)
{
    // The wait is bounded: callers put the result into QVERIFY, so a state that does not come
    // fails the test instead of hanging it.
    return waitForCoreState(*m_core, state, 15000);
}

void tst_HovCore::wiring()
{
    HovSignalRouter *router = HovSignalRouter::instance();
    QCOMPARE(router->core.data(), m_core.get());
    QCOMPARE(router->deviceDispatcher, m_core->deviceDispatcher);
    // QCOMPARE needs both sides to have the same type, hence the cast to the base class.
    QCOMPARE(m_core->getFsm(), static_cast<BaseFsm *>(m_core->fsm));
    QVERIFY(router->statusPublisher);
    QCOMPARE(router->mainWindow, nullptr);
    QCOMPARE(router->getDeviceIdFilter(), QSet<DeviceId>{0xD8});
    QCOMPARE(m_core->deviceDispatcher->getDeviceIdFilter(), QSet<DeviceId>{0xD8});

    // Discovery reaches the board dispatcher unfiltered; the router's kinds keep 0xD8 only.
    LldpInfoCache cache;
    // Two boards are announced, one of type 0xD8 and one of 0xD0; only the first may reach the
    // cache.
    for (const DeviceIndex &index : {DeviceIndex(0xD8, 5), DeviceIndex(0xD0, 6)}) {
        LldpInfo info;
        info.index = index;
        info.hostAddress = QHostAddress::LocalHost;
        cache.insert(index, info);
    }
    m_core->deviceDispatcher->lldpCacheUpdated(cache);
    QCOMPARE(m_core->deviceDispatcher->getLldpCache().keys(), QList<DeviceIndex>{DeviceIndex(0xD8, 5)});
}

void tst_HovCore::boardSetFollowsTheConfiguration()
{
    HovCore &core = *m_core;
    // A copy, used at the end to put the shared core back.
    const BaseDeviceAppConfig start = core.config;
    QSignalSpy remoteFlag(&core, &BaseAppCore::remoteControlAllowedChanged);

    const BaseDeviceAppConfig one = withBoards(start, {boardA});
    core.setConfig(-1, one);
    QCOMPARE(core.devices.keys(), QList<DeviceIndex>{boardA});
    // QPointer turns null when its object is deleted, so it follows the lifetime without owning
    // anything. Later comparisons with it notice a rebuilt board even if the new object lands at
    // the old address.
    QPointer<HovDeviceGlobal> companionA = core.devices.value(boardA).data();
    QPointer<ModularVuskDevice> deviceA = companionA->getDevice();
    QVERIFY(deviceA);
    QCOMPARE(deviceA->getDeviceIndex(), boardA);
    QCOMPARE(core.getBaseAppConfig(), one);

    // The same configuration again changes nothing.
    core.setConfig(-1, one);
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());

    // Global flags only: the board stays, remote control follows.
    BaseDeviceAppConfig forbidden = one;
    forbidden.allowRemoteControl = false;
    core.setConfig(-1, forbidden);
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());
    // The spy has listened since the start, so a count of one also shows that the earlier calls,
    // which left the flag alone, sent nothing.
    QCOMPARE(remoteFlag.size(), 1);
    QCOMPARE(remoteFlag.last().at(0).toBool(), false);
    QVERIFY(!core.isRemoteControlAllowed());

    // A second board joins; the first keeps its objects. A disabled one gets none.
    const BaseDeviceAppConfig two = withBoards(forbidden, {boardB}, {DeviceIndex(0xD8, 0xC4)});
    core.setConfig(-1, two);
    QCOMPARE(core.devices.keys(), (QList<DeviceIndex>{boardA, boardB}));
    QCOMPARE(core.devices.value(boardA).data(), companionA.data());

    // Every board disabled: companions go at once, the board objects right after.
    const BaseDeviceAppConfig none = withBoards(two, {}, {boardA, boardB});
    core.setConfig(-1, none);
    QVERIFY(core.devices.isEmpty());
    QVERIFY(companionA.isNull());
    // The board object may outlive the call to setConfig(), so this runs the event loop until it
    // is gone; a plain QVERIFY could come too early.
    QTRY_VERIFY(deviceA.isNull());

    // Enabled again: new objects.
    core.setConfig(-1, withBoards(none, {boardA}));
    QVERIFY(core.devices.value(boardA));
    QVERIFY(core.devices.value(boardA)->getDevice());

    // Puts back the starting document, with no enabled board, and allows remote control again for
    // the tests that follow.
    BaseDeviceAppConfig back = start;
    back.allowRemoteControl = true;
    core.setConfig(-1, back);
    QVERIFY(core.devices.isEmpty());
    QVERIFY(core.isRemoteControlAllowed());
}

void tst_HovCore::runDocumentOnRunningOnly_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<int>("documents");
    QTest::newRow("Running") << FsmState::Running << 1;
    QTest::newRow("Starting") << FsmState::Starting << 0;
    QTest::newRow("Stopping") << FsmState::Stopping << 0;
    QTest::newRow("Ready") << FsmState::Ready << 0;
    QTest::newRow("Error") << FsmState::Error << 0;
}

// Calls the state handler directly, so the state machine stays where it is and no run starts. Each
// row sets the configuration and run id itself and does not depend on the row before.
void tst_HovCore::runDocumentOnRunningOnly()
{
    QFETCH(FsmState, state);
    QFETCH(int, documents);
    HovCore &core = *m_core;
    // Assigned to the field, not passed to setConfig(), so no board objects are made; the disabled
    // entry just gives the document some content.
    core.config = withBoards(BaseDeviceAppConfig(), {}, {boardA});
    core.runId = RcRunId("hov-run", 12);
    QSignalSpy sent(&core, &BaseAppCore::runDocumentToRc);
    core.onFsmStateChange(state, FsmState::Ready);
    QCOMPARE(sent.size(), documents);
    if (documents == 0)
        return;
    const RunDocument document = sent.first().at(0).value<RunDocument>();
    QCOMPARE(document.runId, RcRunId("hov-run", 12));
    QCOMPARE(document.clientIndex.programType, DaqModule(DaqModule::Hov16veProgram));
    QCOMPARE(document.clientIndex.programIndex, core.configDb->programConfigIndex.configIndexName.programIndex);
    // Guards the next comparison, which would also pass if both sides were empty.
    QVERIFY(!document.config.isEmpty());
    QCOMPARE(document.config, appConfigToJson(core.config));
    core.config = BaseDeviceAppConfig();
}

// The warning needs a change from connected to not connected. What follows depends on the state:
// in Ready nothing is asked, a run goes through Stopping back to Ready, and Preparing ends in
// Error.
void tst_HovCore::lostPeer_data()
{
    QTest::addColumn<FsmState>("state");
    QTest::addColumn<Flags>("statuses");   // connected flags, in order
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("stopping");    // "Stopping current run" logged
    QTest::addColumn<States>("then");      // the states that follow
    QTest::newRow("lost in Ready") << FsmState::Ready << Flags{true, false} << true << false << States();
    QTest::newRow("lost while Running") << FsmState::Running << Flags{true, false} << true << true
                                        << States{FsmState::Stopping, FsmState::Ready};
    QTest::newRow("lost while Preparing") << FsmState::Preparing << Flags{true, false} << true << true
                                          << States{FsmState::Error};
    // No connection existed, so there is none to lose.
    QTest::newRow("not connected twice") << FsmState::Ready << Flags{false, false} << false << false << States();
    QTest::newRow("connected, still connected") << FsmState::Ready << Flags{true, true} << false << false << States();
}

void tst_HovCore::lostPeer()
{
    QFETCH(FsmState, state);
    QFETCH(Flags, statuses);
    QFETCH(bool, warned);
    QFETCH(bool, stopping);
    QFETCH(States, then);
    HovCore &core = *m_core;
    QVERIFY(reach(FsmState::Ready));
    // Forgets the peer of the previous row; otherwise a last flag of true, followed by this row's
    // false, would count as a loss.
    core.remoteStatus = RemoteControlServerStatus();
    // Running is reached as a real run with its own id; other states are requested from the state
    // machine directly, and Ready needs no request.
    if (state == FsmState::Running)
        core.frameworkStartRequest(RcRunId("lost", 1));
    else if (state != FsmState::Ready)
        core.fsm->setRequestState(state);
    QVERIFY(reach(state));

    // Made only now, so the changes on the way into the state are not counted.
    QSignalSpy changes(core.fsm, &BaseFsm::stateChanged);
    MessageCapture log;
    for (bool connected : statuses)
        core.onRemoteStatusUpdated(peer(connected));
    QCOMPARE(core.remoteStatus.connected, statuses.last());
    QCOMPARE(log.count(QStringLiteral("Remote control disconnected.")), warned ? 1 : 0);
    QCOMPARE(log.count(QStringLiteral("Stopping current run")), stopping ? 1 : 0);
    for (int i = 0; i < then.size(); ++i) {
        // wait() returns only for a signal still to come, so it is skipped when change i is
        // already recorded.
        if (changes.size() <= i)
            QVERIFY(changes.wait(15000));
        QCOMPARE(changes.at(i).at(0).value<FsmState>(), then.at(i));
    }
    // An absent change can be judged only once the state machine has worked off its requests;
    // counting at once could miss one still waiting.
    if (then.isEmpty()) {
        QVERIFY(waitFsmTookRequests(*core.fsm)); // nothing was asked of it on the way
        QCOMPARE(changes.size(), 0);
    }
    // The row that ends in Error must get back here too, so that the next row finds a usable core.
    QVERIFY(reach(FsmState::Ready));
}

// Separates the return value from what is sent: without a cycle block sendMetrics() returns false,
// with an empty gate list it returns true, and in both cases nothing arrives. For three gates the
// active counts come before the full ones, and the suffix i marks integers in the line protocol.
void tst_HovCore::metrics_data()
{
    QTest::addColumn<int>("gates"); // -1: no cycle block
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("fields");
    QTest::newRow("no cycle block") << -1 << false << QByteArray();
    QTest::newRow("three gates") << 3 << true
                                 << QByteArray("activeGateCnt.0=10i,activeGateCnt.1=11i,activeGateCnt.2=12i,"
                                               "fullGateCnt.0=100i,fullGateCnt.1=101i,fullGateCnt.2=102i");
    // The measurement has no field then, which the line protocol cannot carry: nothing goes out.
    QTest::newRow("empty gate list") << 0 << true << QByteArray();
}

void tst_HovCore::metrics()
{
    QFETCH(int, gates);
    QFETCH(bool, result);
    QFETCH(QByteArray, fields);
    HovStatus status = statusWithGates(qMax(gates, 0));
    if (gates < 0)
        status.cycleStatus.reset();
    // Drops datagrams that arrived earlier, or the read below could return one of those instead of
    // this row's.
    while (m_metrics.hasPendingDatagrams())
        m_metrics.receiveDatagram();

    QCOMPARE(m_core->sendMetrics(status), result);
    if (fields.isEmpty()) {
        // Silence can only be checked for a limited time, here 300 ms.
        QVERIFY(!m_metrics.waitForReadyRead(300));
        return;
    }
    // The datagram may already be queued, in which case waiting for a new arrival could run into
    // the timeout.
    QVERIFY(m_metrics.hasPendingDatagrams() || m_metrics.waitForReadyRead(5000));
    const QByteArray line = m_metrics.receiveDatagram().data();
    // The serial is written in hex, A2 for boardA's 0xA2. The closing space makes sure no further
    // field follows, and what comes after it is not compared. On failure the received line is
    // printed.
    QVERIFY2(line.startsWith("daq.hov.counts,serial=A2 " + fields + ' '), line.constData());
}

// Runs without a GUI application, which fits the null mainWindow checked in wiring().
QTEST_GUILESS_MAIN(tst_HovCore)
#include "tst_HovCore.moc"
