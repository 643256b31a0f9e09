// The router's wiring without a window: every link logged under its topic, each subscriber holding
// the dispatcher's configuration at the end, and the board-kind filter.

#include "WoxGixCoreFixture.h"

#include <qem-daq/discovery/DeviceDispatcher.h>

using namespace woxgixfixture;

// Both cases run a whole Program and then look at the links from the outside. The first counts the
// links per receiver and topic and compares the configurations held at either end; the second asks
// the router for its filter and then checks that the filter really decides which simulated units
// get a board.
class tst_WoxGixSignalRouter : public QObject
{
    Q_OBJECT

private slots:
    void everyLinkIsLoggedUnderItsTopic();
    void onlyTheTwoUnitKindsReachTheCore();
};

void tst_WoxGixSignalRouter::everyLinkIsLoggedUnderItsTopic()
{
    Program program;
    QVERIFY(program.waitStarted());
    WoxGixSignalRouter *router = WoxGixSignalRouter::instance();
    WoxGixConfigDispatcher *dispatcher = WoxGixConfigDispatcher::instance();
    // The qualified name reads the base class's own pointer, which shows that the base router
    // works with this same dispatcher. The cast gives QCOMPARE two operands of one type.
    QCOMPARE(router->ReadoutAppSignalRouter::configDispatcher, static_cast<BaseConfigDispatcher *>(dispatcher));
    // Exactly one link is expected per receiver and topic. A second one would deliver each
    // configuration twice, so the counts also guard against wiring twice.
    QCOMPARE(dispatcher->connectionCount(program.core.get(), QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(program.core->configDb, QStringLiteral("AppConfig")), 1);
    QCOMPARE(dispatcher->connectionCount(program.core->configDb, QStringLiteral("ConfigIndexName")), 1);
    DeviceDispatcher *boards = program.core->deviceDispatcher;
    QCOMPARE(boards->connectionCount(dispatcher, QStringLiteral("DeviceList")), 1);
    QCOMPARE(boards->connectionCount(program.core->fsm, QStringLiteral("DeviceList")), 1);
    for (const DeviceIndex &index : {lvds, sfp})
        QCOMPARE(boards->connectionCount(program.board(index), QStringLiteral("HostAddress")), 1);
    // Each subscription re-sent the cache: everybody holds the committed configuration.
    QVERIFY(program.core->config == dispatcher->getAppConfigCache());
    // The state machine holds only the set of enabled units, so it is compared with the set
    // derived from the core's configuration.
    QVERIFY(program.core->fsm->enabledDevices() == program.core->config.getDeviceIndexEnabledMap().getEnabled());
}

void tst_WoxGixSignalRouter::onlyTheTwoUnitKindsReachTheCore()
{
    QCOMPARE(WoxGixSignalRouter::instance()->getDeviceIdFilter(), (QSet<DeviceId>{0xE4, 0xE5}));
    QCOMPARE(WoxGixSignalRouter::instance()->simulationKinds(), (QList<DeviceId>{0xE4, 0xE5}));
    // Two units of other kinds are mixed in between the wanted ones. They must be missing from the
    // core's boards and from the device list as well, so they are dropped before the list and not
    // merely left unconnected.
    Program program(QStringLiteral("E4:1,E6:3,E5:2,D8:4"));
    QVERIFY(program.waitStarted());
    QCOMPARE(program.core->devices.keys(), (QList<DeviceIndex>{lvds, sfp}));
    QCOMPARE(program.core->deviceDispatcher->getDeviceList().keys(), (QList<DeviceIndex>{lvds, sfp}));
}

QTEST_GUILESS_MAIN(tst_WoxGixSignalRouter)
#include "tst_WoxGixSignalRouter.moc"
