// Messages reach a real MQTT broker, started by the test on a free loopback port, and a real
// subscriber; wildcard topics are refused; nothing goes out while publishing is off. A broker that
// is not there at the start, or goes away, is connected to once it is back; the messages meanwhile
// are dropped with one warning; a broker that refuses the connection says so.

#include "MessageCapture.h"
#include "MqttTestBroker.h"

#include <qem-daq/publish/MessagePublisher.h>

#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

int droppedWarnings(const MessageCapture &capture)
{
    int count = 0;
    for (const QString &message : capture.messages(QtWarningMsg))
        count += message.startsWith(QLatin1String("MQTT: message to ")) ? 1 : 0;
    return count;
}

// Waits once for the publisher to connect to a broker back on `port` (QTRY_* would wait twice as
// long again before failing, past the test's own limit). The retry pause grows to at most 30 s.
bool connectsAgain(quint16 port, QByteArray *failure)
{
    constexpr int timeoutMs = 35000;
    if (QTest::qWaitFor([] { return MessagePublisher::instance().isConnected(); }, timeoutMs))
        return true;
    *failure = QStringLiteral("not connected %1 s after the broker on port %2 came back")
                   .arg(timeoutMs / 1000)
                   .arg(port)
                   .toUtf8();
    return false;
}

} // namespace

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
    void brokerAwayAtTheStartIsConnectedToLater();
    void brokerGoingAwayIsConnectedToAgain();
    void refusedConnectionIsSaid();
    void switchedOff();

private:
    // Waits until `subscriber` gets a message published now (the publisher is connected again).
    static bool reaches(MqttTestSubscriber &subscriber, const QString &topic);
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

bool tst_MessagePublisher::reaches(MqttTestSubscriber &subscriber, const QString &topic)
{
    return QTest::qWaitFor([&] { return subscriber.subscribed(); }, 10000)
           && MessagePublisher::instance().pub(topic, "back")
           && QTest::qWaitFor([&] { return !subscriber.messages(topic).isEmpty(); }, 10000);
}

void tst_MessagePublisher::brokerAwayAtTheStartIsConnectedToLater()
{
    MqttTestBroker broker;
    QString error;
    QVERIFY2(broker.start(&error), qPrintable(error));
    broker.stop(); // its port is known and nothing listens on it

    MessageCapture capture;
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", broker.port());
    QVERIFY(publisher.isEnabled());
    QVERIFY(!publisher.isConnected());
    QVERIFY(capture.contains(QStringLiteral("MQTT: cannot connect to 127.0.0.1 port %1").arg(broker.port())));
    // Dropped while there is no broker, with one warning however many there are.
    QVERIFY(!publisher.pub("away/1", "x"));
    QVERIFY(!publisher.pub("away/2", "x"));
    QCOMPARE(droppedWarnings(capture), 1);
    QVERIFY(capture.contains(QStringLiteral("MQTT: message to 'away/1' dropped")));

    QVERIFY2(broker.start(&error), qPrintable(error));
    // Retried with a growing pause until the broker is there.
    QByteArray failure;
    QVERIFY2(connectsAgain(broker.port(), &failure), failure.constData());
    // Publishing is said once it is so, and no connection was lost before there was one.
    const QString log = capture.messages().join('\n');
    const int connected = log.indexOf(QStringLiteral("MQTT: connected; publishing to 127.0.0.1 port %1").arg(broker.port()));
    QVERIFY2(connected >= 0, qPrintable(log));
    QVERIFY2(!log.left(connected).contains(QLatin1String("publishing")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("connection lost")), qPrintable(log));
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(broker.port(), "#"));
    QVERIFY(reaches(subscriber, QStringLiteral("away/back")));
    QCOMPARE(subscriber.messages().size(), 1);
    publisher.setBroker(QString(), 0);
}

void tst_MessagePublisher::brokerGoingAwayIsConnectedToAgain()
{
    MqttTestBroker broker;
    QString error;
    QVERIFY2(broker.start(&error), qPrintable(error));
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(publisher.isConnected(), 10000);

    MessageCapture capture;
    broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!publisher.isConnected(), 10000);
    QTRY_VERIFY(capture.contains(QStringLiteral("MQTT: connection lost; reconnecting")));
    QVERIFY(!publisher.pub("gone/1", "x"));
    QVERIFY(!publisher.pub("gone/2", "x"));
    QCOMPARE(droppedWarnings(capture), 1);

    QVERIFY2(broker.start(&error), qPrintable(error));
    QByteArray failure;
    QVERIFY2(connectsAgain(broker.port(), &failure), failure.constData());
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(broker.port(), "#"));
    QVERIFY(reaches(subscriber, QStringLiteral("gone/back")));
    // A new outage is warned of anew.
    broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!publisher.isConnected(), 10000);
    QVERIFY(!publisher.pub("gone/3", "x"));
    QCOMPARE(droppedWarnings(capture), 2);
    publisher.setBroker(QString(), 0);
}

void tst_MessagePublisher::refusedConnectionIsSaid()
{
    MqttTestBroker broker;
    broker.setAnonymousRefused(true);
    QString error;
    QVERIFY2(broker.start(&error), qPrintable(error));
    MessageCapture capture;
    MessagePublisher &publisher = MessagePublisher::instance();
    publisher.setBroker("127.0.0.1", broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("MQTT: broker refused the connection: ")), 10000);
    QVERIFY2(capture.contains(QStringLiteral("not authori")), qPrintable(capture.messages().join('\n')));
    QVERIFY(!publisher.isConnected());
    publisher.setBroker(QString(), 0);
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
