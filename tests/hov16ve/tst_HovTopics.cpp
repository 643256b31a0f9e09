// The message topics: the histogram topic from the program kind and the board serial, the state
// topic from the selected instance name, which must not change the topic's levels.

#include "HovTopics.h"

#include <QtTest>

class tst_HovTopics : public QObject
{
    Q_OBJECT

private slots:
    void histTopic_data();
    void histTopic();
    void stateTopic_data();
    void stateTopic();
};

void tst_HovTopics::histTopic_data()
{
    QTest::addColumn<quint64>("serial");
    QTest::addColumn<QString>("topic");
    QTest::newRow("small") << quint64(1) << "hov16ve/1";
    QTest::newRow("hex, upper case") << quint64(0x1a2b) << "hov16ve/1A2B";
    QTest::newRow("64 bits") << quint64(0xffffffffffffffffull) << "hov16ve/FFFFFFFFFFFFFFFF";
}

void tst_HovTopics::histTopic()
{
    QFETCH(quint64, serial);
    QFETCH(QString, topic);
    QCOMPARE(hovHistTopic(DaqModule::Hov16veProgram, DeviceIndex(0xD8, serial)), topic);
}

void tst_HovTopics::stateTopic_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("topic"); // empty: refused
    QTest::newRow("default selector") << "" << "" << "state/default/fsm/main";
    QTest::newRow("named instance") << "lab" << "beam-2" << "state/beam-2/fsm/main";
    QTest::newRow("empty instance name") << "lab" << "" << "state/default/fsm/main";
    QTest::newRow("slash would add a level") << "lab" << "a/b" << "";
    QTest::newRow("plus is a wildcard") << "lab" << "a+b" << "";
    QTest::newRow("hash is a wildcard") << "lab" << "#" << "";
}

void tst_HovTopics::stateTopic()
{
    QFETCH(QString, site);
    QFETCH(QString, instance);
    QFETCH(QString, topic);
    // ConfigIndexName fills a program index whose names are both empty; build the odd ones by hand.
    ConfigIndexName selector;
    selector.programIndex.siteName = site;
    selector.programIndex.instanceName = instance;
    QString error;
    const std::optional<QString> made = hovStateTopic(selector, &error);
    if (topic.isEmpty()) {
        QVERIFY(!made);
        QVERIFY2(error.contains(instance), qPrintable(error));
    } else {
        QVERIFY(made);
        QCOMPARE(*made, topic);
    }
}

QTEST_GUILESS_MAIN(tst_HovTopics)
#include "tst_HovTopics.moc"
