/*
 * Hands a worker object to a ThreadController and checks where it runs, where it dies and what is
 * left when either side ends first. The worker reports the running thread through a signal and
 * stores the thread of its destruction in an atomic held by the test, so that the value can be
 * read after the worker is gone. A message handler installed around each test collects the log,
 * which must hold no message naming QThread.
 */
#include <qem-daq/app/ThreadController.h>

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

QStringList capturedMessages;
QtMessageHandler previousHandler = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedMessages << message;
    // Forwarding keeps the normal test output visible while the messages are being collected.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Records the thread it is destroyed in.
class Worker : public QObject
{
    Q_OBJECT

public:
    explicit Worker(std::atomic<QThread *> *destroyedIn, QObject *parent = nullptr)
        : QObject(parent), m_destroyedIn(destroyedIn)
    {}
    ~Worker() override { m_destroyedIn->store(QThread::currentThread()); }

public slots:
    void work() { emit worked(QThread::currentThread()); }

signals:
    void worked(QThread *thread);

private:
    std::atomic<QThread *> *m_destroyedIn;
};

} // namespace

class tst_ThreadController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workerRunsInItsThreadAndDiesThere();
    void workerGoneBeforeOwner();
};

void tst_ThreadController::init()
{
    capturedMessages.clear();
    previousHandler = qInstallMessageHandler(captureMessages);
}

void tst_ThreadController::cleanup()
{
    qInstallMessageHandler(previousHandler);
}

void tst_ThreadController::workerRunsInItsThreadAndDiesThere()
{
    std::atomic<QThread *> destroyedIn{nullptr};
    auto *owner = new QObject;
    // Parented to the owner, as a core creates its publisher: the controller takes it over.
    auto *worker = new Worker(&destroyedIn, owner);
    // The name has to be set before the controller is built, because the thread is expected to
    // carry it.
    worker->setObjectName(QStringLiteral("Publisher"));
    QPointer<ThreadController> controller = new ThreadController(worker, owner);

    QThread *thread = controller->workerThread();
    QVERIFY(thread->isRunning());
    QCOMPARE(thread->objectName(), QStringLiteral("Publisher"));
    // Qt refuses to move an object that has a parent to another thread, so the parent must have
    // been cleared.
    QCOMPARE(worker->parent(), nullptr);
    QCOMPARE(worker->thread(), thread);

    QSignalSpy worked(worker, &Worker::worked);
    QMetaObject::invokeMethod(worker, &Worker::work, Qt::QueuedConnection);
    QVERIFY(worked.wait());
    QCOMPARE(worked.first().first().value<QThread *>(), thread);

    QSignalSpy controllerGone(controller.data(), &QObject::destroyed);
    delete owner;
    // The stop is complete when the owner's destruction returns.
    QCOMPARE(destroyedIn.load(), thread);
    // wait() counts only signals that arrive while it waits, so the controller must outlive the
    // delete above and go later, from the event loop.
    QVERIFY(controllerGone.wait());
    QVERIFY(!controller);

    for (const QString &message : qAsConst(capturedMessages))
        QVERIFY2(!message.contains(QLatin1String("QThread")), qPrintable(message));
}

void tst_ThreadController::workerGoneBeforeOwner()
{
    std::atomic<QThread *> destroyedIn{nullptr};
    auto *owner = new QObject;
    auto *worker = new Worker(&destroyedIn);
    auto *controller = new ThreadController(worker, owner);
    QThread *thread = controller->workerThread();

    QSignalSpy workerGone(worker, &QObject::destroyed);
    // The deletion runs in the event loop of the worker's own thread, so the worker ends while
    // owner and controller still exist.
    worker->deleteLater();
    QVERIFY(workerGone.wait());
    QCOMPARE(destroyedIn.load(), thread);

    QSignalSpy controllerGone(controller, &QObject::destroyed);
    delete owner;
    // Even with no worker left, the thread must have stopped by the time the owner's destruction
    // returns.
    QVERIFY(thread->isFinished());
    QVERIFY(controllerGone.wait());
    for (const QString &message : qAsConst(capturedMessages))
        QVERIFY2(!message.contains(QLatin1String("QThread")), qPrintable(message));
}

QTEST_GUILESS_MAIN(tst_ThreadController)
#include "tst_ThreadController.moc"
