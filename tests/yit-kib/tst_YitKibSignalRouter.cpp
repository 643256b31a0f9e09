// The router's wiring without a window: the board-kind filter, every subscription logged under its
// topic on the dispatcher that keeps it, each run-control request reaching exactly one handler,
// and nothing of the window.

#include "FreePort.h"
#include "YitKibCore.h"
#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"
#include "gui/YitKibDeviceChModel.h"
#include "gui/YitKibMainWindow.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/fsm/DravnetDeviceMgrFsm.h>
#include <qem-daq/rc/RemoteControlServer.h>

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The signal is named by a SIGNAL() string, which the compiler does not check, so a misspelt
// signature shows up only when the test runs, as a count that does not match.
int receiversOf(RemoteControlServer *server, const char *signal)
{
    return server->receiverCount(signal);
}

} // namespace

// Qt Test runs initTestCase first and then the other private slots in their order of declaration.
// They all share the one core and the process-wide router wired there; connectAll runs once, so
// the exact counts below describe a single wiring pass.
class tst_YitKibSignalRouter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boardKindFilter();
    void linksLoggedUnderTheirTopics();
    void oneHandlerPerRequest();
    void noWindowLinks();

private:
    // Declared before the core and so destroyed after it: the core goes while the folder that
    // dbPath points into still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<YitKibCore> m_core;
};

void tst_YitKibSignalRouter::initTestCase()
{
    // A failed check here makes Qt Test skip the remaining test functions, so none of them runs
    // against a missing core.
    QVERIFY(m_dir.isValid());
    // These process-wide options are filled in before the core is constructed, so that whatever
    // its constructor reads is already the temporary database path and the free port.
    Globals::instance().daqModule = DaqModule::YitKibProgram;
    FrameworkOptions::instance().dbPath = m_dir.filePath("config.sqlite");
    FrameworkOptions::instance().rcPort = freeTcpPort();
    m_core = std::make_unique<YitKibCore>();
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    // The router gets the core and the state machine before connectAll, which can link only what
    // it holds by then. It is given no window, which noWindowLinks relies on.
    router.setReadoutAppCore(m_core.get());
    router.setDeviceMgrFsm(m_core->fsm);
    router.connectAll();
}

void tst_YitKibSignalRouter::boardKindFilter()
{
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    QCOMPARE(router.getDeviceIdFilter(), QSet<DeviceId>{0xE3});
    QCOMPARE(router.simulationKind(), DeviceId(0xE3));
    DeviceDispatcher *devices = m_core->deviceDispatcher;
    QCOMPARE(router.deviceDispatcher, devices);
    QCOMPARE(devices->getDeviceIdFilter(), QSet<DeviceId>{0xE3});
    LldpInfoCache cache;
    // One board of the admitted kind and two of other kinds, with distinct second numbers: of 5, 6
    // and 7 only 5 may come through the filter.
    for (const DeviceIndex &index : {DeviceIndex(0xE3, 5), DeviceIndex(0xD8, 6), DeviceIndex(0xE4, 7)}) {
        LldpInfo info;
        info.index = index;
        info.hostAddress = QHostAddress::LocalHost;
        cache.insert(index, info);
    }
    // The cache is handed over by a direct call, so the filter is tested without a real board on
    // the network.
    devices->lldpCacheUpdated(cache);
    QCOMPARE(devices->getLldpCache().keys(), QList<DeviceIndex>{DeviceIndex(0xE3, 5)});
}

void tst_YitKibSignalRouter::linksLoggedUnderTheirTopics()
{
    KibConfigDispatcher *dispatcher = KibConfigDispatcher::instance();
    // QCOMPARE needs both sides to have the same type, hence the cast to the base pointer.
    QCOMPARE(YitKibSignalRouter::instance().configDispatcher, static_cast<BaseConfigDispatcher *>(dispatcher));
    QCOMPARE(dispatcher->connectionCount(m_core.get(), QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(m_core.get(), QStringLiteral("ConfigIndexName")), 1);
    QCOMPARE(dispatcher->connectionCount(m_core->configDb, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(m_core->configDb, QStringLiteral("ConfigIndexName")), 1);
    QCOMPARE(m_core->deviceDispatcher->connectionCount(dispatcher, QStringLiteral("DeviceList")), 1);
    // The core is linked before the store.
    QStringList topics;
    // The log is reduced to the two receivers of interest with its order kept, so the comparison
    // below checks the sequence as well as the presence of the links.
    for (const AbstractDispatcher::Connection &c : dispatcher->connectionLog())
        if (c.receiver == m_core.get() || c.receiver == m_core->configDb)
            topics << (c.receiver == m_core.get() ? "core " : "store ") + c.topic;
    QCOMPARE(topics, QStringList({"core AppConfig", "core ConfigIndexName", "store AppConfig", "store ConfigIndexName"}));
}

void tst_YitKibSignalRouter::oneHandlerPerRequest()
{
    RemoteControlServer *server = m_core->remoteControlServer;
    // The count must be exactly one: with none a request would be lost, with two it would be
    // handled twice.
    QCOMPARE(receiversOf(server, SIGNAL(startRequest(RcRunId, QVariant))), 1);
    QCOMPARE(receiversOf(server, SIGNAL(stopRequest(RcRunId, QVariant))), 1);
    // The framework's own remoteStatusUpdated and the core's reaction, once each.
    QCOMPARE(receiversOf(server, SIGNAL(connectionStatusUpdated(RemoteControlServerStatus))), 2);
    QVERIFY(server->isListening());
}

void tst_YitKibSignalRouter::noWindowLinks()
{
    YitKibSignalRouter &router = YitKibSignalRouter::instance();
    QVERIFY(!router.mainWindow);
    QVERIFY(!router.chModel);
    QVERIFY(router.countersModels.isEmpty());
    QVERIFY(!router.discoverDialog);
    QVERIFY(!router.configurationManager);
}

// The guiless main creates a QCoreApplication, so no widget can be built here. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_YitKibSignalRouter)
#include "tst_YitKibSignalRouter.moc"
