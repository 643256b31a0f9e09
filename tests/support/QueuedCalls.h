#pragma once
// Waits until the calls queued to an object before now have run: queued calls to one thread arrive
// in the order they were made, so a marker queued behind them arrives after them. With a worker in
// between, the marker goes through the worker's thread first, so what the worker is doing now, and
// queues to `receiver` on the way, comes before it too.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QTest>

inline bool waitQueuedCalls(QObject *receiver, int timeoutMs = 5000)
{
    const auto arrived = QSharedPointer<bool>::create(false);
    QMetaObject::invokeMethod(receiver, [arrived] { *arrived = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *arrived; }, timeoutMs);
}

inline bool waitQueuedCallsVia(QObject *worker, QObject *receiver, int timeoutMs = 5000)
{
    const auto arrived = QSharedPointer<bool>::create(false);
    const QPointer<QObject> target(receiver);
    QMetaObject::invokeMethod(
        worker,
        [arrived, target] {
            if (target)
                QMetaObject::invokeMethod(target.data(), [arrived] { *arrived = true; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return *arrived; }, timeoutMs);
}
