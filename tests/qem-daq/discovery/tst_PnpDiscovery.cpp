// The program announcement: JSON datagrams to the configured target, none while off.

#include <qem-daq/discovery/PnpDiscovery.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {

// Only the run entry varies between calls. Two descriptions with the same text count as unchanged,
// and another text is the change that triggers an announcement.
ProgramDescription description(const QString &run)
{
    ProgramDescription d;
    d.programType = DaqModule::Ovik2Program;
    d.programIndex = ProgramIndex("lab", "second");
    d.entries.insert("run", run);
    return d;
}

} // namespace

// Each test points the announcer at a real UDP socket on the loopback address and reads back what
// arrives. The socket is shared by the tests, and init() rebinds it before each one.
class tst_PnpDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void offByDefault();
    void announcesEveryChange();
    void closeIsAnnounced();
    void processInstance();
    void runControlInterface_data();
    void runControlInterface();
    void runControlChangeIsAnnounced();

private:
    // Returns the next datagram as an object, or an empty one if none came in time. An empty
    // result is how the tests show silence; they pass 200 ms for that, as the full wait is then
    // spent.
    QJsonObject nextDatagram(int timeoutMs = 5000)
    {
        // Waits only when nothing has arrived yet. A datagram already pending might not raise
        // readyRead again, and the wait would then run to its end.
        if (!m_receiver.hasPendingDatagrams()) {
            QSignalSpy spy(&m_receiver, &QUdpSocket::readyRead);
            spy.wait(timeoutMs);
        }
        if (!m_receiver.hasPendingDatagrams())
            return {};
        return QJsonDocument::fromJson(m_receiver.receiveDatagram().data()).object();
    }

    QUdpSocket m_receiver;
};

// Runs before every test and data row. Closing discards datagrams left over from the previous one,
// and port 0 lets the system pick a free port, which the tests read with localPort().
void tst_PnpDiscovery::init()
{
    m_receiver.close();
    QVERIFY(m_receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
}

void tst_PnpDiscovery::offByDefault()
{
    // With no target set, a description is kept but not sent, ready for the moment a target is
    // given.
    PnpDiscovery pnp;
    QVERIFY(!pnp.isEnabled());
    pnp.updateMyProgramDescription(description("false"));
    QVERIFY(pnp.description().has_value());
    QVERIFY(nextDatagram(200).isEmpty());
}

// The held description goes out when the target is set, then again on each change. The type is
// sent both as a number and as a name.
void tst_PnpDiscovery::announcesEveryChange()
{
    PnpDiscovery pnp;
    pnp.updateMyProgramDescription(description("false"));
    // Setting the target announces what is held.
    pnp.setTarget(QHostAddress::LocalHost, m_receiver.localPort());
    const QJsonObject first = nextDatagram();
    QCOMPARE(first.value("event").toString(), QString("announce"));
    const QJsonObject program = first.value("program").toObject();
    QCOMPARE(program.value("programType").toInt(), 28);
    QCOMPARE(program.value("programTypeName").toString(), QString("ovik2"));
    QCOMPARE(program.value("siteName").toString(), QString("lab"));
    QCOMPARE(program.value("instanceName").toString(), QString("second"));
    QCOMPARE(program.value("entries").toObject().value("run").toString(), QString("false"));

    // An unchanged description is not sent again at once; a changed one is.
    pnp.updateMyProgramDescription(description("false"));
    // The next datagram read must say "true". Had the unchanged description been sent as well, its
    // "false" would have been read first.
    pnp.updateMyProgramDescription(description("true"));
    const QJsonObject changed = nextDatagram();
    QCOMPARE(changed.value("program").toObject().value("entries").toObject().value("run").toString(), QString("true"));
    QVERIFY(nextDatagram(200).isEmpty());
}

void tst_PnpDiscovery::closeIsAnnounced()
{
    PnpDiscovery pnp;
    // The target comes first this time, so the announcement is triggered by the update instead.
    pnp.setTarget(QHostAddress::LocalHost, m_receiver.localPort());
    pnp.updateMyProgramDescription(description("true"));
    QCOMPARE(nextDatagram().value("event").toString(), QString("announce"));
    pnp.closeMyProgram(description("true"));
    QCOMPARE(nextDatagram().value("event").toString(), QString("close"));
    // Closing also forgets the description, so there is nothing left to announce for a target set
    // later.
    QVERIFY(!pnp.description().has_value());

    // Switched off: nothing more.
    pnp.setTarget(QHostAddress(), 0);
    pnp.updateMyProgramDescription(description("false"));
    QVERIFY(nextDatagram(200).isEmpty());
}

void tst_PnpDiscovery::processInstance()
{
    // Off until told, and one announcer for the whole process: what one caller sets, the next finds.
    QVERIFY(PnpDiscovery::instance());
    QVERIFY(!PnpDiscovery::instance()->isEnabled());
    PnpDiscovery::instance()->setTarget(QHostAddress(QHostAddress::LocalHost), 9);
    QVERIFY(PnpDiscovery::instance()->isEnabled());
    // The shared object outlives this test, so it is switched off again for whatever runs next.
    PnpDiscovery::instance()->setTarget(QHostAddress(), 0);
    QVERIFY(!PnpDiscovery::instance()->isEnabled());
}

void tst_PnpDiscovery::runControlInterface_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("recorded"); // the program records the interface itself
    QTest::addColumn<int>("interfaces");
    QTest::newRow("listening, nothing recorded") << true << false << 1;
    QTest::newRow("listening, recorded by the program") << true << true << 1;
    QTest::newRow("not listening") << false << false << 0;
}

// The run control interface can come from two places, the program's own record and the server
// status. Either way the list holds it once: the status fills it in only if the program has not
// recorded it.
void tst_PnpDiscovery::runControlInterface()
{
    QFETCH(bool, listening);
    QFETCH(bool, recorded);
    QFETCH(int, interfaces);
    ProgramDescription d = description("false");
    if (recorded)
        d.updateProgramInterface(ProgramInterfaceType::RemoteControl, 0, 33029, true, false, QHostAddress("127.0.0.1"), 40000);
    RemoteControlServerStatus status;
    // While listening, the status carries 1 here and the port in auxWord2; otherwise both are 0
    // and the address is null.
    status.auxWord1 = listening ? 1 : 0;
    status.auxWord2 = listening ? 33029 : 0;
    status.auxFlag = true;
    const PnpDiscovery::RunControlPoint point{listening ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(), status};
    // Called without an announcer, so the conversion is checked with no socket involved.
    const QJsonArray list = PnpDiscovery::descriptionToJson(d, point).value("interfaces").toArray();
    QCOMPARE(list.size(), interfaces);
    // The row without a listener ends here, as the list has no first element to read.
    if (!interfaces)
        return;
    const QJsonObject rc = list.first().toObject();
    QCOMPARE(rc.value("type").toInt(), 1);
    QCOMPARE(rc.value("index").toInt(), 0);
    QCOMPARE(rc.value("port").toInt(), 33029);
    QCOMPARE(rc.value("address").toString(), QString("127.0.0.1"));
    QCOMPARE(rc.value("enabled").toBool(), true);
    // What the program recorded stands: here a peer holds the port.
    QCOMPARE(rc.value("available").toBool(), !recorded);
    // 40000 is the peer port from the program's record; the status alone names no peer, which
    // gives 0.
    QCOMPARE(rc.value("peerPort").toInt(), recorded ? 40000 : 0);
}

void tst_PnpDiscovery::runControlChangeIsAnnounced()
{
    PnpDiscovery pnp;
    pnp.updateMyProgramDescription(description("false"));
    // Set after the description, so the first datagram shows the program without any interface, to
    // compare with the next.
    pnp.setTarget(QHostAddress::LocalHost, m_receiver.localPort());
    QVERIFY(nextDatagram().value("program").toObject().value("interfaces").toArray().isEmpty());
    RemoteControlServerStatus status;
    status.auxWord1 = 1;
    status.auxWord2 = 33028;
    status.auxFlag = true;
    // Run control is announced as part of the program: a new status sends the whole description
    // again, now with port 33028 in its interface list.
    pnp.setRunControl(QHostAddress(QHostAddress::LocalHost), status);
    const QJsonArray interfaces = nextDatagram().value("program").toObject().value("interfaces").toArray();
    QCOMPARE(interfaces.size(), 1);
    QCOMPARE(interfaces.first().toObject().value("port").toInt(), 33028);
    // The same again sends nothing new.
    pnp.setRunControl(QHostAddress(QHostAddress::LocalHost), status);
    QVERIFY(nextDatagram(200).isEmpty());
}

QTEST_GUILESS_MAIN(tst_PnpDiscovery)
#include "tst_PnpDiscovery.moc"
