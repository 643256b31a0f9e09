// The status publisher runs in a thread of its own and publishes through a real MQTT broker: a
// board's histograms at most once a second (the newest set only), titles from the configuration,
// every state change on the state topic of the selected instance, and no message under a topic
// that the instance name would break.

#include "HovSignalRouter.h"
#include "HovStatusPublisher.h"
#include "config/HovConfigDispatcher.h"

#include "MessageCapture.h"
#include "MqttTestBroker.h"

#include <lib-common/Globals.h>
#include <qem-daq/app/ThreadController.h>
#include <qem-daq/publish/MessagePublisher.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QtTest>

namespace {

const DeviceIndex boardA(0xD8, 0xA1);
const DeviceIndex boardB(0xD8, 0xB2);

// Stands in for the board objects and the state machine of the main thread.
class Sources : public QObject
{
    Q_OBJECT
signals:
    void histUpdated(const DeviceIndex &index, const HovDevHists &hists);
    void stateChanged(FsmState state, FsmState oldState);
    void selectorChanged(const ConfigIndexName &selector);
};

// A histogram set told apart by its gate counter.
HovDevHists hists(int gateCnt, int count = 1)
{
    HovDevHists h;
    for (int id = 0; id < count; ++id) {
        HovHist hist;
        hist.gateCnt = gateCnt;
        hist.sliceTime = 0.001;
        hist.plot = {{0, 1000}, {0.001, 2000}};
        hist.time = {{0.008, 0.1}};
        h.insert(id, hist);
    }
    return h;
}

QJsonObject json(const MqttTestSubscriber::Message &message)
{
    return QJsonDocument::fromJson(message.payload).object();
}

int gateCntOf(const MqttTestSubscriber::Message &message)
{
    return json(message).value("hov_hists").toObject().value("0").toObject().value("gateCnt").toInt();
}

QString topicOf(const DeviceIndex &index)
{
    return QStringLiteral("hov16ve/%1").arg(index.getSerialStr());
}

} // namespace

class tst_HovStatusPublisher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void runsInItsOwnThread();
    void firstHistogramsGoAtOnce();
    void newestSetOnlyAndOncePerSecond();
    void newBoardWaitsForTheNextFlush();
    void titlesFromTheConfiguration();
    void stateOnEveryChange();
    void instanceNameThatWouldBreakTheTopic();
    void stopsWithItsOwner();

private:
    MqttTestBroker m_broker;
    QObject *m_owner = nullptr;
    QPointer<HovStatusPublisher> m_publisher;
    Sources m_sources;
    MqttTestSubscriber *m_subscriber = nullptr;
};

void tst_HovStatusPublisher::initTestCase()
{
    if (!MqttTestBroker::isInstalled())
        QSKIP("the MQTT broker is not installed (Debian package mosquitto)");
    QString error;
    QVERIFY2(m_broker.start(&error), qPrintable(error));
    Globals::instance().daqModule = DaqModule::Hov16veProgram;
    qRegisterMetaType<HovDevHists>("HovDevHists");
    MessagePublisher::instance().setBroker("127.0.0.1", m_broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(MessagePublisher::instance().isConnected(), 10000);
}

void tst_HovStatusPublisher::init()
{
    m_owner = new QObject;
    m_publisher = new HovStatusPublisher(m_owner);
    connect(&m_sources, &Sources::histUpdated, m_publisher, &HovStatusPublisher::histUpdated);
    connect(&m_sources, &Sources::stateChanged, m_publisher, &HovStatusPublisher::onDeviceMgrFsmStateChanged);
    connect(&m_sources, &Sources::selectorChanged, m_publisher, &HovStatusPublisher::configSelectorChanged);
    new ThreadController(m_publisher, m_owner);
    m_subscriber = new MqttTestSubscriber;
    QVERIFY(m_subscriber->start(m_broker.port(), "#"));
    QTRY_VERIFY(m_subscriber->subscribed());
}

void tst_HovStatusPublisher::cleanup()
{
    delete m_owner;
    m_owner = nullptr;
    delete m_subscriber;
    m_subscriber = nullptr;
}

void tst_HovStatusPublisher::cleanupTestCase()
{
    MessagePublisher::instance().setBroker(QString(), 0);
}

void tst_HovStatusPublisher::runsInItsOwnThread()
{
    QThread *thread = m_publisher->thread();
    QVERIFY(thread != QThread::currentThread());
    QVERIFY(thread->isRunning());
    QCOMPARE(thread->objectName(), QString("HovStatusPublisher"));
    QCOMPARE(m_publisher->parent(), nullptr);
    QThread *slotThread = nullptr;
    QMetaObject::invokeMethod(m_publisher, [&] { slotThread = QThread::currentThread(); }, Qt::BlockingQueuedConnection);
    QCOMPARE(slotThread, thread);
    QCOMPARE(HovSignalRouter::instance()->statusPublisher.data(), m_publisher.data());
}

void tst_HovStatusPublisher::firstHistogramsGoAtOnce()
{
    emit m_sources.histUpdated(boardA, hists(1));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 1, 5000);
    const QJsonObject message = json(m_subscriber->messages(topicOf(boardA)).first());
    QCOMPARE(message.value("hov_hists").toObject().value("0").toObject().value("gateCnt").toInt(), 1);
}

// When a board is due is the flush plan's (tst_HovHistFlushPlan); here the counts and the order
// of what reaches the broker.
void tst_HovStatusPublisher::newestSetOnlyAndOncePerSecond()
{
    emit m_sources.histUpdated(boardA, hists(1));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 1, 5000);
    // Two sets while the board is not due: only the second goes out.
    emit m_sources.histUpdated(boardA, hists(2));
    emit m_sources.histUpdated(boardA, hists(3));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 2, 5000);
    // The next set is the next message: nothing of the replaced set was waiting.
    emit m_sources.histUpdated(boardA, hists(4));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 3, 5000);
    QList<int> published;
    for (const auto &message : m_subscriber->messages(topicOf(boardA)))
        published << gateCntOf(message);
    QCOMPARE(published, QList<int>({1, 3, 4}));
}

void tst_HovStatusPublisher::newBoardWaitsForTheNextFlush()
{
    emit m_sources.histUpdated(boardA, hists(1));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 1, 5000);
    // A's second set arms the flush timer for the moment A is due; B's first set, arriving while
    // it runs, waits for it and goes with A's, in one pass, after it.
    emit m_sources.histUpdated(boardA, hists(2));
    const auto armedForA = [this] {
        int remaining = -1;
        QMetaObject::invokeMethod(
            m_publisher,
            [&] {
                const QTimer *timer = m_publisher->findChild<QTimer *>();
                remaining = timer && timer->isActive() ? timer->remainingTime() : -1;
            },
            Qt::BlockingQueuedConnection);
        return remaining > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(armedForA(), 5000);
    emit m_sources.histUpdated(boardB, hists(10));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages().size(), 3, 5000);
    QStringList order;
    for (const auto &message : m_subscriber->messages())
        order << QStringLiteral("%1:%2").arg(message.topic).arg(gateCntOf(message));
    QCOMPARE(order, QStringList({topicOf(boardA) + ":1", topicOf(boardA) + ":2", topicOf(boardB) + ":10"}));
}

void tst_HovStatusPublisher::titlesFromTheConfiguration()
{
    BaseDeviceAppConfig config = HovConfigDispatcher::instance()->getAppConfigCache();
    config.findDevice(boardA).hovCoreConfig.hist.plotConfigs[0].name = "Beam left";
    config.findDevice(boardA).hovCoreConfig.hist.plotConfigs[1].name = "";
    config.commonConfig.hovCoreConfig.hist.plotConfigs[0].name = "Template";
    config.deviceConfigs.remove(boardB);
    HovConfigDispatcher::instance()->setConfig(config);

    emit m_sources.histUpdated(boardA, hists(1, 2));
    emit m_sources.histUpdated(boardB, hists(1, 2));
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardA)).size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages(topicOf(boardB)).size(), 1, 5000);
    const QJsonObject a = json(m_subscriber->messages(topicOf(boardA)).first()).value("hov_hists").toObject();
    QCOMPARE(a.value("0").toObject().value("title").toString(), QString("Beam left"));
    QVERIFY(!a.value("1").toObject().contains("title"));
    // A board the configuration lacks takes the template's names.
    const QJsonObject b = json(m_subscriber->messages(topicOf(boardB)).first()).value("hov_hists").toObject();
    QCOMPARE(b.value("0").toObject().value("title").toString(), QString("Template"));

    config.commonConfig.hovCoreConfig.hist.plotConfigs.clear();
    config.deviceConfigs.remove(boardA);
    HovConfigDispatcher::instance()->setConfig(config);
}

void tst_HovStatusPublisher::stateOnEveryChange()
{
    emit m_sources.stateChanged(FsmState::Starting, FsmState::Ready);
    emit m_sources.stateChanged(FsmState::Running, FsmState::Starting);
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages("state/default/fsm/main").size(), 2, 5000);
    const auto states = m_subscriber->messages("state/default/fsm/main");
    QCOMPARE(json(states.at(0)).value("name").toString(), QString("Starting"));
    QCOMPARE(json(states.at(1)).value("state").toInt(), 6);
    QCOMPARE(states.at(1).payload, QByteArray(R"({"name":"Running","state":6})"));

    emit m_sources.selectorChanged(ConfigIndexName(ProgramIndex("lab", "beam"), ConfigurationName("physics")));
    emit m_sources.stateChanged(FsmState::Stopping, FsmState::Running);
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages("state/beam/fsm/main").size(), 1, 5000);
    QCOMPARE(json(m_subscriber->messages("state/beam/fsm/main").first()).value("name").toString(), QString("Stopping"));
}

void tst_HovStatusPublisher::instanceNameThatWouldBreakTheTopic()
{
    MessageCapture log;
    emit m_sources.selectorChanged(ConfigIndexName(ProgramIndex("lab", "a/b"), ConfigurationName("x")));
    emit m_sources.stateChanged(FsmState::Ready, FsmState::Stopping);
    emit m_sources.selectorChanged(ConfigIndexName(ProgramIndex("lab", "ok"), ConfigurationName("x")));
    emit m_sources.stateChanged(FsmState::Error, FsmState::Ready);
    QTRY_COMPARE_WITH_TIMEOUT(m_subscriber->messages("state/ok/fsm/main").size(), 1, 5000);
    // The refused one went nowhere: the only state message is the one after it.
    QCOMPARE(m_subscriber->messages().size(), 1);
    QTRY_VERIFY(log.contains(QStringLiteral("State Ready not published: instance name 'a/b'")));
}

void tst_HovStatusPublisher::stopsWithItsOwner()
{
    QPointer<QThread> thread = m_publisher->thread();
    emit m_sources.histUpdated(boardA, hists(1));
    delete m_owner;
    m_owner = nullptr;
    // The owner's end stops the thread at once, the publisher deleted inside it.
    QVERIFY(m_publisher.isNull());
    QVERIFY(thread.isNull() || thread->isFinished());
    QTRY_VERIFY(thread.isNull());
    QVERIFY(HovSignalRouter::instance()->statusPublisher.isNull());
}

QTEST_GUILESS_MAIN(tst_HovStatusPublisher)
#include "tst_HovStatusPublisher.moc"
