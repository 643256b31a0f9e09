// Messages reach a real MQTT broker, started by the test on a free loopback port, and a real
// subscriber; wildcard topics are refused; nothing goes out while publishing is off.

#include <qem-daq/publish/MessagePublisher.h>

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <mosquitto.h>

namespace {

const QString brokerPath = QStringLiteral("/usr/sbin/mosquitto");

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A subscriber on the broker, with its own network thread.
class Subscriber
{
public:
    Subscriber()
    {
        m_client = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(m_client, [](mosquitto *, void *self, int rc) {
            static_cast<Subscriber *>(self)->m_connected = rc == 0;
        });
        mosquitto_subscribe_callback_set(m_client, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<Subscriber *>(self)->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_client, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *subscriber = static_cast<Subscriber *>(self);
            QMutexLocker lock(&subscriber->m_mutex);
            subscriber->m_messages << qMakePair(QString::fromUtf8(message->topic),
                                                QByteArray(static_cast<const char *>(message->payload),
                                                           message->payloadlen));
        });
    }

    ~Subscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }

    bool start(quint16 port, const char *pattern)
    {
        if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS)
            return false;
        return mosquitto_subscribe(m_client, nullptr, pattern, 0) == MOSQ_ERR_SUCCESS;
    }

    bool subscribed() const { return m_subscribed.load(); }

    QList<QPair<QString, QByteArray>> messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    mosquitto *m_client = nullptr;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_subscribed{false};
    QMutex m_mutex;
    QList<QPair<QString, QByteArray>> m_messages;
};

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
    void switchedOff();

private:
    QTemporaryDir m_dir;
    QProcess m_broker;
    quint16 m_port = 0;
};

void tst_MessagePublisher::initTestCase()
{
    mosquitto_lib_init();
    if (!QFile::exists(brokerPath))
        QSKIP("the MQTT broker /usr/sbin/mosquitto is not installed (Debian package mosquitto)");
    QVERIFY(m_dir.isValid());
    m_port = freePort();
    QVERIFY(m_port != 0);
    QFile config(m_dir.filePath("mosquitto.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n").arg(m_port).toUtf8());
    config.close();

    m_broker.setProcessChannelMode(QProcess::MergedChannels);
    m_broker.start(brokerPath, {"-c", config.fileName()});
    QVERIFY2(m_broker.waitForStarted(5000), qPrintable(m_broker.errorString()));
    // Ready once it accepts connections.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        }(),
        10000);
}

void tst_MessagePublisher::cleanupTestCase()
{
    MessagePublisher::instance().setBroker(QString(), 0);
    if (m_broker.state() != QProcess::NotRunning) {
        m_broker.terminate();
        if (!m_broker.waitForFinished(5000))
            m_broker.kill();
    }
    mosquitto_lib_cleanup();
}

void tst_MessagePublisher::offByDefault()
{
    // Nothing on the command line: the first use finds no broker.
    QVERIFY(!MessagePublisher::instance().isEnabled());
    QVERIFY(!MessagePublisher::instance().pub("ovik2/00001234", "{}"));
}

void tst_MessagePublisher::messageReachesSubscriber()
{
    Subscriber subscriber;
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
    QCOMPARE(subscriber.messages().at(0).first, QString("hov16ve/00001234"));
    QCOMPARE(subscriber.messages().at(0).second, payload);
    QCOMPARE(subscriber.messages().at(1).first, QString("state/default/fsm/main"));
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
    Subscriber subscriber;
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
    QCOMPARE(subscriber.messages().at(0).first, QString("after/refusal"));
}

void tst_MessagePublisher::publishFromManyThreads()
{
    Subscriber subscriber;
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
