// Messages reach a real MQTT broker, started by the test on a free loopback port, and a real
// subscriber; wildcard topics are refused; nothing goes out while publishing is off.

#include "MqttTestBroker.h"

#include <qem-daq/publish/MessagePublisher.h>

#include <QThread>
#include <QtTest>

#include <atomic>

class tst_MessagePublisher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offByDefault();
    void messageReachesSubscriber();
    void wildcardTopicsAreRefused_data();
    void wildcardTopicsAreRefused();
    void publishFromManyThreads();
    void switchedOff();

private:
    MqttTestBroker m_broker;
    quint16 m_port = 0;
};

void tst_MessagePublisher::initTestCase()
{
    if (!MqttTestBroker::isInstalled())
        QSKIP("the MQTT broker /usr/sbin/mosquitto is not installed (Debian package mosquitto)");
    QString error;
    QVERIFY2(m_broker.start(&error), qPrintable(error));
    m_port = m_broker.port();
}

void tst_MessagePublisher::cleanupTestCase()
{
    MessagePublisher::instance().setBroker(QString(), 0);
    m_broker.stop();
}

void tst_MessagePublisher::offByDefault()
{
    // Nothing on the command line: the first use finds no broker.
    QVERIFY(!MessagePublisher::instance().isEnabled());
    QVERIFY(!MessagePublisher::instance().pub("ovik2/00001234", "{}"));
}

void tst_MessagePublisher::messageReachesSubscriber()
{
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(m_port, "#"));
    QTRY_VERIFY(subscriber.subscribed());

    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", m_port);
    QVERIFY(publisher.isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.isConnected(), 10000);

    const QByteArray payload = R"({"hov_hists":{},"cur_time":1700000000})";
    QVERIFY(publisher.pub("hov16ve/00001234", payload));
    QVERIFY(publisher.pub("state/default/fsm/main", R"({"state":6,"name":"Running"})"));
    QTRY_COMPARE(subscriber.messages().size(), 2);
    QCOMPARE(subscriber.messages().at(0).topic, QString("hov16ve/00001234"));
    QCOMPARE(subscriber.messages().at(0).payload, payload);
    QCOMPARE(subscriber.messages().at(1).topic, QString("state/default/fsm/main"));
}

void tst_MessagePublisher::wildcardTopicsAreRefused_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("warning");
    QTest::newRow("plus") << "hov16ve/+/x" << "wildcards";
    QTest::newRow("hash") << "hov16ve/#" << "wildcards";
    QTest::newRow("plus inside a level") << "state/a+b/fsm" << "wildcards";
    QTest::newRow("empty") << "" << "not a valid topic";
}

void tst_MessagePublisher::wildcardTopicsAreRefused()
{
    QFETCH(QString, topic);
    QFETCH(QString, warning);
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(m_port, "#"));
    QTRY_VERIFY(subscriber.subscribed());
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", m_port);
    QTRY_VERIFY_WITH_TIMEOUT(publisher.isConnected(), 10000);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString("^MQTT: topic .* refused: .*%1").arg(warning)));
    QVERIFY(!publisher.pub(topic, "x"));
    // A message after it arrives alone: the refused one never reached the broker.
    QVERIFY(publisher.pub("after/refusal", "y"));
    QTRY_COMPARE(subscriber.messages().size(), 1);
    QCOMPARE(subscriber.messages().at(0).topic, QString("after/refusal"));
}

void tst_MessagePublisher::publishFromManyThreads()
{
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(m_port, "threads/#"));
    QTRY_VERIFY(subscriber.subscribed());
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", m_port);
    QTRY_VERIFY_WITH_TIMEOUT(publisher.isConnected(), 10000);

    constexpr int threads = 4;
    constexpr int perThread = 50;
    QList<QThread *> workers;
    std::atomic<int> published{0};
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i)
                if (publisher.pub(QStringLiteral("threads/%1").arg(t), QByteArray::number(i)))
                    ++published;
        });
        workers.last()->start();
    }
    for (QThread *worker : workers) {
        QVERIFY(worker->wait(10000));
        delete worker;
    }
    QCOMPARE(published.load(), threads * perThread);
    QTRY_COMPARE_WITH_TIMEOUT(subscriber.messages().size(), threads * perThread, 10000);
}

void tst_MessagePublisher::switchedOff()
{
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker(QString(), 0);
    QVERIFY(!publisher.isEnabled());
    QVERIFY(!publisher.isConnected());
    QVERIFY(!publisher.pub("ovik2/1", "x"));
}

QTEST_GUILESS_MAIN(tst_MessagePublisher)
#include "tst_MessagePublisher.moc"
