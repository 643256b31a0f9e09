// The program announcement: JSON datagrams to the configured target, none while off.

#include <qem-daq/discovery/PnpDiscovery.h>

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {

ProgramDescription description(const QString &run)
{
    ProgramDescription d;
    d.programType = DaqModule::Ovik2Program;
    d.programIndex = ProgramIndex("lab", "second");
    d.entries.insert("run", run);
    return d;
}

} // namespace

class tst_PnpDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void offByDefault();
    void announcesEveryChange();
    void closeIsAnnounced();
    void processInstance();

private:
    QJsonObject nextDatagram(int timeoutMs = 5000)
    {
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

void tst_PnpDiscovery::init()
{
    m_receiver.close();
    QVERIFY(m_receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
}

void tst_PnpDiscovery::offByDefault()
{
    PnpDiscovery pnp;
    QVERIFY(!pnp.isEnabled());
    pnp.updateMyProgramDescription(description("false"));
    QVERIFY(pnp.description().has_value());
    QVERIFY(nextDatagram(200).isEmpty());
}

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
    pnp.updateMyProgramDescription(description("true"));
    const QJsonObject changed = nextDatagram();
    QCOMPARE(changed.value("program").toObject().value("entries").toObject().value("run").toString(), QString("true"));
    QVERIFY(nextDatagram(200).isEmpty());
}

void tst_PnpDiscovery::closeIsAnnounced()
{
    PnpDiscovery pnp;
    pnp.setTarget(QHostAddress::LocalHost, m_receiver.localPort());
    pnp.updateMyProgramDescription(description("true"));
    QCOMPARE(nextDatagram().value("event").toString(), QString("announce"));
    pnp.closeMyProgram(description("true"));
    QCOMPARE(nextDatagram().value("event").toString(), QString("close"));
    QVERIFY(!pnp.description().has_value());

    // Switched off: nothing more.
    pnp.setTarget(QHostAddress(), 0);
    pnp.updateMyProgramDescription(description("false"));
    QVERIFY(nextDatagram(200).isEmpty());
}

void tst_PnpDiscovery::processInstance()
{
    QCOMPARE(PnpDiscovery::instance(), PnpDiscovery::instance());
    QVERIFY(!PnpDiscovery::instance()->isEnabled());
}

QTEST_GUILESS_MAIN(tst_PnpDiscovery)
#include "tst_PnpDiscovery.moc"
