// The monitor event combiner: one block per enabled board into one event, the 300 ms throttle
// counted from the first block, the 500 ms time-out warning, decoding switched off, boards leaving
// mid-event, and the combiner in a thread of its own reached through queued signals.

#include "MonitorEventCombiner.h"
#include "MessageCapture.h"

#include <qem-daq/app/ThreadController.h>

#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// The three boards share one device id and differ in serial only, so comparing serials is enough
// to tell whose block landed where.
const DeviceIndex A(0x89, 1);
const DeviceIndex B(0x89, 2);
const DeviceIndex C(0x89, 3);

// Besides the boards asked for, the list carries a disabled one with serial 99, so an event that
// completes with it in the list also shows that disabled entries are not waited for.
DeviceIndexEnabledMap enabled(const QList<DeviceIndex> &boards)
{
    DeviceIndexEnabledMap map;
    for (const DeviceIndex &index : boards)
        map.insert(index, DeviceIndexEnabled(index, true));
    map.insert(DeviceIndex(0x89, 99), DeviceIndexEnabled(DeviceIndex(0x89, 99), false));
    return map;
}

// Fills in only the board's identity and the event number; the rest of the block keeps its
// defaults.
OvikEvent block(const DeviceIndex &index, quint32 evNum)
{
    OvikEvent event;
    event.deviceId = index.deviceId;
    event.serial = index.serial;
    event.evNum = evNum;
    return event;
}

DeviceIndex boardNamed(QChar name)
{
    // Any letter but A and B gives C; the pattern in timing() admits only these three.
    return name == QLatin1Char('A') ? A : name == QLatin1Char('B') ? B : C;
}

// Sender of decoded data from the test's thread.
class Source : public QObject
{
    Q_OBJECT
signals:
    void data(const DecodedData &data);
    void devices(const DeviceIndexEnabledMap &list);
};

} // namespace

class TestMonitorEventCombiner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timing_data();
    void timing();
    void unknownBoardIsDroppedWithAWarning();
    void timeOutWarnsOnlyFromFiveHundredMilliseconds();
    void decodingSwitchedOffStillAdvancesTheThrottle();
    void boardLeavingMidEventDropsItsBlock();
    void decodedDataIsTakenApartPerBoard();
    void runsInAThreadOfItsOwn();

private:
    // init() makes a new one before each test function and each data row, so no pending block or
    // throttle time carries over.
    std::unique_ptr<MonitorEventCombiner> m_combiner;
    // Fake clock in milliseconds; the tests set it instead of waiting.
    qint64 m_now = 0;
};

void TestMonitorEventCombiner::init()
{
    m_now = 0;
    m_combiner = std::make_unique<MonitorEventCombiner>();
    // The lambda reads m_now at each call, so assigning m_now moves the combiner's clock at once.
    m_combiner->setClock([this] { return m_now; });
    m_combiner->setDevices(enabled({A, B}));
}

void TestMonitorEventCombiner::cleanup()
{
    m_combiner.reset();
}

void TestMonitorEventCombiner::timing_data()
{
    // Steps "<ms><board>[=<event number>]": at that clock time a block of that board arrives; its
    // event number is the time unless given. Emitted: the event numbers of A's blocks handed out.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<quint32>>("emitted");
    // The event begun at 200 is dropped, less than 300 ms after the one begun at 0. The one begun
    // at 350 goes out: the distance counts from the last event handed out, not from the dropped
    // one.
    QTest::newRow("first event, then 200 ms dropped, 350 ms emitted")
        << "0A 10B 200A 210B 350A 360B" << QList<quint32>{0, 350};
    QTest::newRow("299 ms is too soon, 300 ms is not") << "0A 0B 299A 299B 300A 300B" << QList<quint32>{0, 300};
    // The second event begins at 290, too soon after 0, although it completes 310 ms after the
    // first completion. The third begins with B at 640; 650 is only the number of A's block.
    QTest::newRow("counted from the first block, not the completion")
        << "0A 10B 290A 320B 640B 650A" << QList<quint32>{0, 650};
    QTest::newRow("a second block of a board replaces the first") << "0A 5A 10B" << QList<quint32>{5};
    QTest::newRow("event numbers that disagree are combined as they come") << "0A=5 10B=9" << QList<quint32>{5};
    QTest::newRow("one board never reports") << "0A 100A 700A" << QList<quint32>{};
}

void TestMonitorEventCombiner::timing()
{
    QFETCH(QString, steps);
    QFETCH(QList<quint32>, emitted);
    QSignalSpy events(m_combiner.get(), &MonitorEventCombiner::monitorEventChanged);
    QMap<DeviceIndex, quint32> lastSent;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        // The letter's position splits the step: "10B=9" has it at 2, which gives clock time 10,
        // board B and, after the equals sign, event number 9.
        const int letter = step.indexOf(QRegularExpression(QStringLiteral("[A-C]")));
        m_now = step.left(letter).toLongLong();
        const DeviceIndex index = boardNamed(step.at(letter));
        const int eq = step.indexOf(QLatin1Char('='));
        const quint32 evNum = eq > 0 ? step.mid(eq + 1).toUInt() : quint32(m_now);
        m_combiner->onDeviceDataAcquired(index, block(index, evNum));
        lastSent.insert(index, evNum);
    }
    QList<quint32> seen;
    for (const QList<QVariant> &args : events) {
        const CompleteEvent event = args.at(0).value<CompleteEvent>();
        // The expected order is A, B even where B's block came first, as at 640 and 650 in the
        // third row.
        QCOMPARE(event.events.keys(), (QList<DeviceIndex>{A, B}));
        // Each board's own block under its own index.
        QCOMPARE(event.events.value(A).serial, A.serial);
        QCOMPARE(event.events.value(B).serial, B.serial);
        seen << event.events.value(A).evNum;
    }
    QCOMPARE(seen, emitted);
    // The loop above collects A's numbers only, so for the row with unequal numbers B's is read
    // here as well.
    if (steps == QLatin1String("0A=5 10B=9"))
        QCOMPARE(m_combiner->lastOutput().events.value(B).evNum, quint32(9));
}

void TestMonitorEventCombiner::unknownBoardIsDroppedWithAWarning()
{
    MessageCapture log;
    // C is not in the list init() set. Its block must neither enter the pending event nor start
    // the time-out.
    m_combiner->onDeviceDataAcquired(C, block(C, 1));
    QVERIFY(log.contains(QStringLiteral("Got device data from unknown device:")));
    QVERIFY(m_combiner->pendingEvent().events.isEmpty());
    QVERIFY(!m_combiner->eventTimeoutTimer()->isActive());
}

void TestMonitorEventCombiner::timeOutWarnsOnlyFromFiveHundredMilliseconds()
{
    QTimer *timer = m_combiner->eventTimeoutTimer();
    QCOMPARE(timer->interval(), 500);
    QVERIFY(timer->isSingleShot());
    // A coarse timer may fire early, before the event counts as late.
    QCOMPARE(timer->timerType(), Qt::PreciseTimer);

    m_combiner->onDeviceDataAcquired(A, block(A, 1));
    QVERIFY(timer->isActive());
    MessageCapture log;
    m_now = 499;
    // The slot is called directly and m_now alone decides the age, so the limit is tested exactly:
    // silent at 499, a warning at 500.
    m_combiner->eventTimeout();
    QVERIFY(log.messages().isEmpty());
    m_now = 500;
    m_combiner->eventTimeout();
    // The list has three entries, but the disabled one is not counted among the 2 devices.
    QCOMPARE(log.count(QStringLiteral("EventData timed out, number of event blocks mismatch: 1 blocks, 2 devices")), 1);
    QCOMPARE(m_combiner->pendingEvent().events.size(), 1); // left pending

    // Completed later all the same.
    QSignalSpy events(m_combiner.get(), &MonitorEventCombiner::monitorEventChanged);
    m_now = 900;
    m_combiner->onDeviceDataAcquired(B, block(B, 1));
    QCOMPARE(events.size(), 1);
    QVERIFY(!timer->isActive());
}

void TestMonitorEventCombiner::decodingSwitchedOffStillAdvancesTheThrottle()
{
    QSignalSpy events(m_combiner.get(), &MonitorEventCombiner::monitorEventChanged);
    m_combiner->setMonitorDecodeEnabled(false);
    m_combiner->onDeviceDataAcquired(A, block(A, 1));
    m_combiner->onDeviceDataAcquired(B, block(B, 1));
    // With decoding off the complete event still moves from pending to lastOutput(); only the
    // signal is held back.
    QVERIFY(events.isEmpty());
    QCOMPARE(m_combiner->lastOutput().events.size(), 2);
    QVERIFY(m_combiner->pendingEvent().events.isEmpty());

    m_combiner->setMonitorDecodeEnabled(true);
    m_now = 200;
    m_combiner->onDeviceDataAcquired(A, block(A, 2));
    m_combiner->onDeviceDataAcquired(B, block(B, 2));
    QVERIFY(events.isEmpty()); // 200 ms after the one handed out while off
    // 400 ms after the event at 0 is enough. Had the event dropped at 200 restarted the interval,
    // this one would be too soon as well.
    m_now = 400;
    m_combiner->onDeviceDataAcquired(A, block(A, 3));
    m_combiner->onDeviceDataAcquired(B, block(B, 3));
    QCOMPARE(events.size(), 1);
}

void TestMonitorEventCombiner::boardLeavingMidEventDropsItsBlock()
{
    m_combiner->setDevices(enabled({A, B, C}));
    QSignalSpy events(m_combiner.get(), &MonitorEventCombiner::monitorEventChanged);
    m_combiner->onDeviceDataAcquired(A, block(A, 1));
    m_combiner->onDeviceDataAcquired(B, block(B, 1));
    // A's block goes with A. B's stays, and the event is still incomplete because C has not
    // reported.
    m_combiner->setDevices(enabled({B, C}));
    QCOMPARE(m_combiner->pendingEvent().events.keys(), QList<DeviceIndex>{B});
    QVERIFY(events.isEmpty());
    m_combiner->onDeviceDataAcquired(C, block(C, 1));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.last().at(0).value<CompleteEvent>().events.keys(), (QList<DeviceIndex>{B, C}));

    // The same set again changes nothing.
    m_combiner->onDeviceDataAcquired(B, block(B, 2));
    // B's new block is pending here; an equal list must not clear it.
    m_combiner->setDevices(enabled({B, C}));
    QCOMPARE(m_combiner->pendingEvent().events.size(), 1);
}

void TestMonitorEventCombiner::decodedDataIsTakenApartPerBoard()
{
    QSignalSpy events(m_combiner.get(), &MonitorEventCombiner::monitorEventChanged);
    DecodedData data;
    // The two blocks lie under different keys, 7 and 8, and still make one monitor event, each
    // keeping its own number.
    data.events[7].events.insert(A, block(A, 7));
    data.events[7].kibEvents.insert(A, KibEvent()); // not the monitor's
    data.events[8].events.insert(B, block(B, 8));
    m_combiner->onDravnetDeviceDataUpdated(data);
    QCOMPARE(events.size(), 1);
    const CompleteEvent event = events.last().at(0).value<CompleteEvent>();
    QCOMPARE(event.events.value(A).evNum, quint32(7));
    QCOMPARE(event.events.value(B).evNum, quint32(8));
    QVERIFY(event.kibEvents.isEmpty());
}

void TestMonitorEventCombiner::runsInAThreadOfItsOwn()
{
    // Made without a parent, because Qt does not move an object that has one to another thread.
    auto *combiner = new MonitorEventCombiner();
    combiner->setObjectName(QStringLiteral("MonEvCombiner"));
    QObject owner;
    Source source;
    // An automatic connection picks direct or queued when the signal is emitted, so connecting
    // before the move to the thread still gives queued calls.
    QObject::connect(&source, &Source::data, combiner, &MonitorEventCombiner::onDravnetDeviceDataUpdated);
    QObject::connect(&source, &Source::devices, combiner, &MonitorEventCombiner::setDevices);
    // Received here, in the test's thread: a queued connection.
    QObject receiver;
    QList<CompleteEvent> events;
    QObject::connect(combiner, &MonitorEventCombiner::monitorEventChanged, &receiver,
                     [&events](const CompleteEvent &event) { events << event; });
    new ThreadController(combiner, &owner);
    QVERIFY(combiner->thread() != QThread::currentThread());

    // Queued calls to one receiver arrive in the order they were posted. The list must come first,
    // or the boards would be unknown when their blocks arrive.
    emit source.devices(enabled({A, B}));
    DecodedData first;
    first.events[1].events.insert(A, block(A, 1));
    DecodedData second;
    second.events[1].events.insert(B, block(B, 1));
    emit source.data(first);
    emit source.data(second);
    // The macro runs the event loop while it waits; without that the queued signal would never
    // reach the receiver in this thread.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 5000);
    QCOMPARE(events.last().events.size(), 2);
}

// A core application is enough: queued signals need an event loop, not a window.
QTEST_GUILESS_MAIN(TestMonitorEventCombiner)
#include "tst_MonitorEventCombiner.moc"
