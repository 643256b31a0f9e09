/*
 * Keeps one board connected: it opens a transport to the host address, reads the self-description,
 * and retries on a timer until the board answers. All register and memory access passes through
 * one mutex, which also guards the swap and closing of the transport, so a job on the bus thread
 * and the board's own thread can share it. A lost link is handled from the event loop, and
 * subclasses are told through connectionEstablished, connectionLost and busJobFinished. An empty
 * host address means that no connection is wanted.
 */
#include "QtVuskDevice.h"

#include "BusTransport.h"
#include "BusTransportOpener.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

QtVuskDevice::QtVuskDevice(const DeviceIndex &deviceIndex, QObject *parent) : QObject(parent), index(deviceIndex)
{
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(1000);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &QtVuskDevice::attemptConnection);
}

// The order matters: the job may still use the transport, so it is awaited first, then the thread
// is stopped, and the worker is deleted only when its thread no longer runs. The transport goes
// last.
QtVuskDevice::~QtVuskDevice()
{
    waitForBusJob();
    if (m_busThread) {
        m_busThread->quit();
        m_busThread->wait();
        delete m_busWorker;
    }
    closeTransport();
}

// Takes one job at a time and returns false, without queuing, while another is running. The job
// runs on the bus thread; done and busJobFinished run on the board's thread.
bool QtVuskDevice::runBusJob(std::function<void()> job, std::function<void()> done)
{
    if (m_busJobRunning)
        return false;
    if (!m_busThread) {
        m_busThread = new QThread(this);
        m_busThread->setObjectName(QStringLiteral("bus %1").arg(getIdent()));
        m_busWorker = new QObject;
        m_busWorker->moveToThread(m_busThread);
        m_busThread->start();
    }
    m_busJobRunning = true;
    QPointer<QtVuskDevice> self(this);
    QMetaObject::invokeMethod(
        m_busWorker,
        [this, self, job = std::move(job), done = std::move(done)] {
            job();
            // The board waits for this job before it goes, so `self` still holds here.
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [this, done] {
                    // Cleared before done runs, so that done may itself start the next job.
                    m_busJobRunning = false;
                    if (done)
                        done();
                    busJobFinished();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void QtVuskDevice::waitForBusJob()
{
    if (!m_busJobRunning || !m_busThread)
        return;
    // The job's end is posted to this thread; a quit after it makes wait() return once it ran.
    m_busThread->quit();
    m_busThread->wait();
    m_busJobRunning = false;
    // Started again because runBusJob starts the thread only when it creates it; later jobs would
    // otherwise wait in a stopped thread.
    m_busThread->start();
}

QString QtVuskDevice::getIdent() const
{
    return index.toString();
}

QString QtVuskDevice::getFirmwareVersionStr() const
{
    const SdbData &data = m_sdb.data;
    // Before the first self-description is read the text is empty. Later it looks like "2.7
    // abc123", or "2.7" without a hash, and it stays available after the link is lost.
    if (data.sdbVersion == 0 && data.devices.isEmpty())
        return QString();
    QString text = QStringLiteral("%1.%2").arg(data.versionMajor).arg(data.versionMinor);
    if (!data.gitHash.isEmpty())
        text += QLatin1Char(' ') + data.gitHash;
    return text;
}

bool QtVuskDevice::regOpExec(tarnu::RegOpVector &ops)
{
    // Held for the whole operation, so the transport cannot be closed or replaced under it.
    QMutexLocker lock(&m_busMutex);
    if (!m_connected || !m_transport)
        return false;
    if (m_transport->regOpExec(ops))
        return true;
    // A failed operation alone does not end the connection; only a transport that has closed does.
    // The request is merely queued, so it is harmless while the mutex is held.
    if (!m_transport->isOpen())
        requestLinkLost();
    return false;
}

bool QtVuskDevice::memReadBlk(quint32 address, quint32 count, QVector<quint32> *words)
{
    QMutexLocker lock(&m_busMutex);
    if (!m_connected || !m_transport)
        return false;
    if (m_transport->memReadBlk(address, count, words))
        return true;
    if (!m_transport->isOpen())
        requestLinkLost();
    return false;
}

void QtVuskDevice::setReconnectInterval(int ms)
{
    m_reconnectTimer.setInterval(qMax(1, ms));
}

void QtVuskDevice::setHostAddress(const DeviceIndex &target, const QHostAddress &address, int port)
{
    if (target != index)
        return;
    // The third value is informational (announcements may vary it): only the address counts.
    m_port = port;
    // A repeated address for an unconnected board starts an attempt at once instead of waiting for
    // the retry timer.
    if (address == m_hostAddress) {
        if (!m_connected)
            scheduleAttempt();
        return;
    }
    const bool wasConnected = m_connected;
    m_hostAddress = address;
    // With the address emptied, handleLinkLost logs a plain disconnection and starts no retry
    // towards the old address.
    if (wasConnected) {
        qInfo().noquote() << QStringLiteral("[%1] Host address changed to %2").arg(getIdent(), address.toString());
        // Leave the old board first; the new address is taken only after.
        m_hostAddress = QHostAddress();
        handleLinkLost();
        m_hostAddress = address;
        m_reconnectTimer.stop();
    }
    scheduleAttempt();
}

void QtVuskDevice::disconnectDevice()
{
    // Emptied first, since an attempt already queued and the end of handleLinkLost both check the
    // address and then do nothing.
    m_hostAddress = QHostAddress();
    m_port = 0;
    m_reconnectTimer.stop();
    if (m_connected)
        handleLinkLost();
    closeTransport();
}

void QtVuskDevice::scheduleAttempt()
{
    if (m_attemptPending || m_connected || m_hostAddress.isNull())
        return;
    m_attemptPending = true;
    QMetaObject::invokeMethod(this, &QtVuskDevice::attemptConnection, Qt::QueuedConnection);
}

void QtVuskDevice::attemptConnection()
{
    m_attemptPending = false;
    if (m_connected || m_hostAddress.isNull())
        return;
    // The job still uses the modules a connection rebuilds.
    if (m_busJobRunning) {
        // Tries again after the reconnect interval, as often as the job makes necessary.
        m_reconnectTimer.start();
        return;
    }
    closeTransport();
    BusTransport *transport = openBusTransport(index, m_hostAddress);
    SdbData sdb;
    if (!transport || !transport->readSdb(&sdb)) {
        delete transport;
        m_reconnectTimer.start();
        return;
    }
    transport->setParent(this);
    // The transport, the self-description and the connected flag change together under the lock,
    // so a bus call from the job thread sees either none or all of them.
    QMutexLocker lock(&m_busMutex);
    m_transport = transport;
    connect(transport, &BusTransport::linkLost, this, &QtVuskDevice::requestLinkLost);
    connect(transport, &BusTransport::dataBlockReceived, this, [this](const QByteArray &block) {
        if (m_connected)
            emit dataBlockReceived(block);
    });
    m_sdb.data = sdb;
    m_connected = true;
    ++m_connectionSerial;
    // Released before connectionEstablished, whose module set-up leads to bus calls that take this
    // mutex themselves.
    lock.unlock();
    m_reconnectTimer.stop();
    qInfo().noquote() << QStringLiteral("[%1] Connected at %2").arg(getIdent(), m_hostAddress.toString());
    connectionEstablished();
}

void QtVuskDevice::requestLinkLost()
{
    // Handled from the event loop, and only for the connection that was lost: a module call in
    // progress never sees its board's modules change under it.
    const quint64 serial = m_connectionSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            // If a loss was requested under serial 3 and the board is already back under serial 4,
            // the old request is ignored. A second request for the same loss ends at the check of
            // m_connected.
            if (serial == m_connectionSerial)
                handleLinkLost();
        },
        Qt::QueuedConnection);
}

void QtVuskDevice::handleLinkLost()
{
    if (!m_connected)
        return;
    {
        QMutexLocker lock(&m_busMutex);
        // Taking the lock waits for an operation in progress; from here on regOpExec and
        // memReadBlk fail at once.
        m_connected = false;
    }
    closeTransport();
    if (m_hostAddress.isNull())
        qInfo().noquote() << QStringLiteral("[%1] Disconnected").arg(getIdent());
    else
        qWarning().noquote() << QStringLiteral("[%1] Connection lost").arg(getIdent());
    connectionLost();
    emit deviceDisconnected(index);
    // Checked after the signal, so a slot that calls disconnectDevice also prevents the retry.
    if (!m_hostAddress.isNull())
        m_reconnectTimer.start();
}

void QtVuskDevice::closeTransport()
{
    if (!m_transport)
        return;
    QMutexLocker lock(&m_busMutex);
    BusTransport *transport = m_transport.data();
    m_transport.clear();
    // Cut off before close, so that signals sent while closing do not come back as a new link
    // loss. Deletion is deferred because this may run inside a call from the transport.
    disconnect(transport, nullptr, this, nullptr);
    transport->close();
    transport->deleteLater();
}
