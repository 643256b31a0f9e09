// The router of qem-kivra without a window: the board-kind filter, the unfiltered discovery
// subscription, and every link it makes logged under its topic.

#include "KivraInProcess.h"

#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/discovery/LldpDiscoveryFilter.h>

namespace {

QStringList links(const AbstractDispatcher *dispatcher)
{
    QStringList result;
    for (const AbstractDispatcher::Connection &link : dispatcher->connectionLog())
        result << QStringLiteral("%1 %2 %3").arg(link.receiverName.section(QLatin1Char(' '), 0, 0), link.topic, link.direction);
    return result;
}

} // namespace

class TestKivraSignalRouter : public QObject
{
    Q_OBJECT

private slots:
    void boardKindFilterHoldsTheTwelveKinds();
    void withoutWindowTheProgramIsWiredAndLogged();
};

void TestKivraSignalRouter::boardKindFilterHoldsTheTwelveKinds()
{
    const QSet<DeviceId> expected{0xBA, 0xC5, 0xD4, 0xD9, 0xDF, 0xDE, 0xCA, 0xBF, 0xB8, 0xB9, 0x89, 0xB6};
    QCOMPARE(KivraSignalRouter::instance()->getDeviceIdFilter(), expected);
    // --simulate N makes boards of the lowest kind.
    QCOMPARE(KivraSignalRouter::instance()->simulationKind(), DeviceId(0x89));
}

void TestKivraSignalRouter::withoutWindowTheProgramIsWiredAndLogged()
{
    KivraInProcess program(2);
    QVERIFY(program.waitStarted(2));
    KivraSignalRouter *router = KivraSignalRouter::instance();
    QVERIFY(!router->mainWindow && !router->monitorCombiner && !router->calibrationDialog);

    const QStringList configLinks = links(program.dispatcher());
    for (const QString &link : {QStringLiteral("KivraCore AppConfig <->"), QStringLiteral("KivraCore ConfigIndexName <->"),
                                QStringLiteral("ReadoutAppConfigDb AppConfig <->"),
                                QStringLiteral("ReadoutAppConfigDb ConfigIndexName <->")})
        QVERIFY2(configLinks.count(link) == 1, qPrintable(configLinks.join(QLatin1Char('\n'))));
    // The core subscribes before the store.
    QVERIFY(configLinks.indexOf(QStringLiteral("KivraCore AppConfig <->"))
            < configLinks.indexOf(QStringLiteral("ReadoutAppConfigDb AppConfig <->")));

    DeviceDispatcher *devices = router->deviceDispatcher;
    const QStringList deviceLinks = links(devices);
    QVERIFY2(deviceLinks.contains(QStringLiteral("ReadoutAppConfigDispatcher DeviceList <->")),
             qPrintable(deviceLinks.join(QLatin1Char('\n'))));
    QVERIFY(deviceLinks.contains(QStringLiteral("KivraSystemFsm DeviceList <->")));

    // Discovery reaches the device dispatcher without a filter between; the dispatcher keeps the
    // family's kinds itself.
    LldpDiscovery *discovery = LldpDiscovery::instance();
    QVERIFY(discovery->isSubscribed(devices));
    QVERIFY(discovery->findChildren<LldpDiscoveryFilter *>().isEmpty());
    QCOMPARE(devices->getDeviceIdFilter(), router->getDeviceIdFilter());
    LldpInfo foreign;
    foreign.index = DeviceIndex(0xD3, 0x77);
    foreign.hostAddress = QHostAddress(QHostAddress::LocalHost);
    QSignalSpy heard(discovery, &LldpDiscovery::cacheUpdated);
    discovery->announce(foreign);
    QCOMPARE(heard.size(), 1); // discovery took it
    QCoreApplication::sendPostedEvents(); // and whatever it passed on by a queued call has arrived
    QVERIFY(!devices->getLldpCache().contains(foreign.index));
    QVERIFY(!program.dispatcher()->getAppConfigCache().deviceConfigs.contains(foreign.index));
}

QTEST_GUILESS_MAIN(TestKivraSignalRouter)
#include "tst_KivraSignalRouter.moc"
