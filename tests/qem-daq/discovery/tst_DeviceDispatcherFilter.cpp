/*
 * Checks a filter that serves one device index: it passes on host addresses announced for that
 * index and drops the rest. It is a child of its dispatcher and goes either with that parent or on
 * a destroy request that names its index. Such a request only schedules the deletion, so the event
 * loop has to deliver it.
 */
#include <qem-daq/discovery/DeviceDispatcherFilter.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

class tst_DeviceDispatcherFilter : public QObject
{
    Q_OBJECT

private slots:
    void setHostAddress_data();
    void setHostAddress();
    void destroy_data();
    void destroy();
    void goesWithItsDispatcher();
};

// Kind and serial must both match; the middle rows each change one of them.
void tst_DeviceDispatcherFilter::setHostAddress_data()
{
    QTest::addColumn<DeviceIndex>("announced");
    QTest::addColumn<bool>("passed");
    QTest::newRow("own board") << DeviceIndex(0xD8, 0x1A) << true;
    QTest::newRow("same serial, other kind") << DeviceIndex(0xD3, 0x1A) << false;
    QTest::newRow("same kind, other serial") << DeviceIndex(0xD8, 0x1B) << false;
    QTest::newRow("null index") << DeviceIndex() << false;
}

void tst_DeviceDispatcherFilter::setHostAddress()
{
    QFETCH(DeviceIndex, announced);
    QFETCH(bool, passed);
    QObject dispatcher;
    // Declared after its parent, so it is destroyed first and leaves the parent's child list. In
    // the opposite order the parent would delete an object on the stack.
    DeviceDispatcherFilter filter(DeviceIndex(0xD8, 0x1A), &dispatcher);
    QCOMPARE(filter.parent(), &dispatcher);
    QSignalSpy spy(&filter, &DeviceDispatcherFilter::setHostAddressFiltered);

    const QHostAddress address(QStringLiteral("10.1.2.3"));
    filter.setHostAddress(announced, address, 1234);
    QCOMPARE(spy.size(), passed ? 1 : 0);
    if (passed) {
        QCOMPARE(spy.first().at(0).value<DeviceIndex>(), announced);
        QCOMPARE(spy.first().at(1).value<QHostAddress>(), address);
        QCOMPARE(spy.first().at(2).toInt(), 1234);
    }
}

// A request counts when the index matches and the object is either null or the parent. Any other
// object blocks it, the filter itself included.
void tst_DeviceDispatcherFilter::destroy_data()
{
    QTest::addColumn<DeviceIndex>("index");
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("deleted");
    const DeviceIndex own(0xE3, 7);
    QTest::newRow("own index, no object") << own << "null" << true;
    QTest::newRow("own index, its dispatcher") << own << "parent" << true;
    QTest::newRow("own index, a third object") << own << "third" << false;
    QTest::newRow("own index, the filter itself") << own << "filter" << false;
    QTest::newRow("other kind, no object") << DeviceIndex(0xE4, 7) << "null" << false;
    QTest::newRow("other serial, its dispatcher") << DeviceIndex(0xE3, 8) << "parent" << false;
}

void tst_DeviceDispatcherFilter::destroy()
{
    QFETCH(DeviceIndex, index);
    QFETCH(QString, object);
    QFETCH(bool, deleted);
    QObject dispatcher;
    QObject third;
    // Made on the heap because it may delete itself. In the rows where it survives, the parent
    // deletes it at the end of the test.
    QPointer<DeviceDispatcherFilter> filter = new DeviceDispatcherFilter(DeviceIndex(0xE3, 7), &dispatcher);
    QObject *named = object == "parent" ? &dispatcher
                     : object == "third" ? &third
                     : object == "filter" ? filter.data()
                                          : nullptr;

    filter->destroy(index, named);
    QVERIFY(filter); // never inside the call
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(filter.isNull(), deleted);
}

void tst_DeviceDispatcherFilter::goesWithItsDispatcher()
{
    auto *dispatcher = new QObject;
    QPointer<DeviceDispatcherFilter> filter = new DeviceDispatcherFilter(DeviceIndex(0xE3, 7), dispatcher);
    delete dispatcher;
    QVERIFY(filter.isNull());
}

QTEST_GUILESS_MAIN(tst_DeviceDispatcherFilter)
#include "tst_DeviceDispatcherFilter.moc"
