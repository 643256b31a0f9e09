// The interfaces a program description records: updateProgramInterface reports exactly the
// changes, and the announcement carries them.

#include <qem-daq/config/ProgramDescription.h>
#include <qem-daq/discovery/PnpDiscovery.h>

#include <QJsonArray>
#include <QtTest>

// Checks how a program description keeps its interfaces and how they leave it in an announcement.
// An interface is identified by type and index together: an update either adds an entry or changes
// the matching one, and returns whether anything differed. That result and the comparison of two
// descriptions must agree on what a change is. The second test turns a description into JSON and
// reads the interface back field by field.
class tst_ProgramDescription : public QObject
{
    Q_OBJECT
private slots:
    void updateProgramInterface();
    void announcementCarriesInterfaces();
};

void tst_ProgramDescription::updateProgramInterface()
{
    using T = ProgramInterfaceType;
    ProgramDescription d;
    const QHostAddress peer(QStringLiteral("10.0.0.7"));
    QVERIFY(d.updateProgramInterface(T::RemoteControl, 0, 33029, true, true, QHostAddress(), 0));
    QCOMPARE(d.interfaces.size(), 1);
    // The same values again are no change, so the result is false although the call is valid.
    QVERIFY(!d.updateProgramInterface(T::RemoteControl, 0, 33029, true, true, QHostAddress(), 0));
    // A peer takes it.
    QVERIFY(d.updateProgramInterface(T::RemoteControl, 0, 33029, true, false, peer, 5000));
    const ProgramInterface *rc = d.findInterface(T::RemoteControl, 0);
    QVERIFY(rc);
    QCOMPARE(rc->peerAddress, peer);
    QCOMPARE(rc->peerPort, 5000);
    QVERIFY(!rc->available);
    // Another index or type is another interface; the first keeps its values.
    QVERIFY(d.updateProgramInterface(T::RemoteControl, 1, 33030, false, true, QHostAddress(), 0));
    QVERIFY(d.updateProgramInterface(T::TextRemoteControl, 0, 23, true, true, QHostAddress(), 0));
    QCOMPARE(d.interfaces.size(), 3);
    QCOMPARE(d.findInterface(T::RemoteControl, 0)->port, 33029);
    // An index that was not recorded gives null, even though the type exists with index 0.
    QVERIFY(!d.findInterface(T::TextRemoteControl, 1));

    ProgramDescription copy = d;
    QVERIFY(copy == d);
    // Frees the interface in the copy alone. The number of interfaces stays at 3, so the
    // comparison has to look into the entries.
    copy.updateProgramInterface(T::RemoteControl, 0, 33029, true, true, QHostAddress(), 0);
    QVERIFY(copy != d);
}

void tst_ProgramDescription::announcementCarriesInterfaces()
{
    ProgramDescription d;
    d.updateProgramInterface(ProgramInterfaceType::RemoteControl, 0, 33029, true, false,
                             QHostAddress(QStringLiteral("127.0.0.1")), 4711);
    const QJsonArray interfaces = PnpDiscovery::descriptionToJson(d).value("interfaces").toArray();
    QCOMPARE(interfaces.size(), 1);
    const QJsonObject rc = interfaces.at(0).toObject();
    // The type goes out as a number, and RemoteControl is 1 there.
    QCOMPARE(rc.value("type").toInt(), 1);
    QCOMPARE(rc.value("port").toInt(), 33029);
    QCOMPARE(rc.value("available").toBool(), false);
    QCOMPARE(rc.value("peerAddress").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(rc.value("peerPort").toInt(), 4711);
}

QTEST_GUILESS_MAIN(tst_ProgramDescription)
#include "tst_ProgramDescription.moc"
