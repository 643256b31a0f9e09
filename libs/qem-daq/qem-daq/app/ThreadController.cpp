/*
 * Ties a worker and its thread to the lifetime of an owner object. The constructor moves the
 * worker over and starts the thread; the owner's destruction leads to stop(), which ends both, and
 * then to the controller's own deletion.
 */
#include "ThreadController.h"

#include <QDebug>
#include <QThread>

ThreadController::ThreadController(QObject *worker, QObject *owner)
    : m_worker(worker), m_thread(new QThread(this))
{
    if (!worker) {
        qWarning().noquote() << QStringLiteral("ThreadController: no worker given");
        return;
    }
    const QString name = worker->objectName().isEmpty() ? QString::fromLatin1(worker->metaObject()->className())
                                                        : worker->objectName();
    m_thread->setObjectName(name);
    // A parented object cannot change threads.
    worker->setParent(nullptr);
    worker->moveToThread(m_thread);
    // The direct connection runs stop() inside the owner's destruction, which therefore waits
    // until the worker's thread has ended.
    if (owner)
        connect(owner, &QObject::destroyed, this, &ThreadController::onOwnerDestroyed, Qt::DirectConnection);
    else
        qWarning().noquote() << QStringLiteral("ThreadController: no owner for %1; its thread runs until the process ends").arg(name);
    m_thread->start();
}

ThreadController::~ThreadController()
{
    stop();
}

void ThreadController::onOwnerDestroyed()
{
    stop();
    deleteLater();
}

void ThreadController::stop()
{
    // After the owner is gone stop() runs twice, from onOwnerDestroyed() and again from the
    // destructor; the second call must do nothing.
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_thread->isRunning()) {
        if (m_worker)
            m_worker->deleteLater();
        // A finishing thread still delivers the deferred deletes posted to its objects.
        m_thread->quit();
        m_thread->wait();
    }
    if (m_worker) {
        qWarning().noquote() << QStringLiteral("ThreadController: worker %1 outlived its thread; deleting it now")
                                     .arg(m_thread->objectName());
        delete m_worker.data();
    }
}
