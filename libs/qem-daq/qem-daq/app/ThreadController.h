#pragma once
// Runs a worker object in a thread of its own for as long as its owner lives. When the owner is
// destroyed the worker is deleted inside its thread, then the thread is stopped and joined.

#include <QObject>
#include <QPointer>

class QThread;

class ThreadController : public QObject
{
    Q_OBJECT

public:
    // Takes the worker from its parent, moves it to a new thread and starts the thread. Call from
    // the worker's thread (the main thread). The controller deletes itself once its owner is gone.
    ThreadController(QObject *worker, QObject *owner);
    ~ThreadController() override;

    QThread *workerThread() const { return m_thread; }

private:
    void onOwnerDestroyed();
    void stop();

    QPointer<QObject> m_worker;
    QThread *m_thread = nullptr;
    bool m_stopped = false;
};
