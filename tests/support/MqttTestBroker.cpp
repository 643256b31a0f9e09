/*
 * Runs a mosquitto process for a test and records what it delivers. The broker side writes a fresh
 * configuration, launches the process and probes its port until a connection succeeds. The
 * subscriber side registers its callbacks before it connects; they run on the library's network
 * thread and fill a flag and a message list, which the test reads from its own thread through an
 * atomic and a mutex.
 */
#include "MqttTestBroker.h"

#include "FreePort.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>

namespace {

// Starts a timer only to read its starting point on the clock, so two results can be subtracted:
// 1500 after 1200 means 300 ms passed.
qint64 monotonicMs()
{
    QElapsedTimer now;
    now.start();
    return now.msecsSinceReference();
}

struct LibraryInit
{
    LibraryInit() { mosquitto_lib_init(); }
};

// The local static runs the library's initialisation once, on the first call; it has to come
// before mosquitto_new().
void initLibrary()
{
    static LibraryInit init;
}

} // namespace

MqttTestBroker::MqttTestBroker()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MqttTestBroker::~MqttTestBroker()
{
    stop();
}

QString MqttTestBroker::brokerPath()
{
    return QStringLiteral("/usr/sbin/mosquitto");
}

bool MqttTestBroker::isInstalled()
{
    return QFile::exists(brokerPath());
}

bool MqttTestBroker::start(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!isInstalled())
        return fail(QStringLiteral("the MQTT broker %1 is not installed (Debian package mosquitto)").arg(brokerPath()));
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary directory"));
    if (m_port == 0)
        m_port = freeTcpPort();
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return fail(config.errorString());
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous %2\npersistence false\n")
                     .arg(m_port)
                     .arg(m_anonymousRefused ? QStringLiteral("false") : QStringLiteral("true"))
                     .toUtf8());
    // Closing flushes the text to disk, so the broker finds a complete file when it starts.
    config.close();

    m_process.start(brokerPath(), {QStringLiteral("-c"), config.fileName()});
    if (!m_process.waitForStarted(5000))
        return fail(m_process.errorString());
    QElapsedTimer waited;
    waited.start();
    // A started process is not yet a listening one, so a real connection is tried each round. The
    // limit is checked between rounds, so the last one may run slightly past it.
    while (waited.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return fail(QStringLiteral("the broker ended: %1").arg(QString::fromLocal8Bit(m_process.readAll())));
        QThread::msleep(50);
    }
    return fail(QStringLiteral("the broker does not accept connections"));
}

void MqttTestBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // After a kill this collects the ended process, so a later start() finds m_process idle.
    m_process.waitForFinished(1000);
}

MqttTestSubscriber::MqttTestSubscriber()
{
    initLibrary();
    // Without a client id the library makes one up, which requires the clean session (true). The
    // last argument comes back as `self` in the callbacks.
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_subscribe_callback_set(m_client, [](mosquitto *, void *self, int, int, const int *) {
        static_cast<MqttTestSubscriber *>(self)->m_subscribed = true;
    });
    mosquitto_message_callback_set(m_client, [](mosquitto *, void *self, const mosquitto_message *message) {
        auto *subscriber = static_cast<MqttTestSubscriber *>(self);
        Message received;
        received.topic = QString::fromUtf8(message->topic);
        // The library frees the message after the callback, so the bytes are copied, by length
        // because a payload may contain zeros.
        received.payload = QByteArray(static_cast<const char *>(message->payload), message->payloadlen);
        received.receivedMs = monotonicMs();
        received.receivedAtSecs = QDateTime::currentSecsSinceEpoch();
        // Taken after the time stamps, so waiting for a reader does not shift the arrival times.
        QMutexLocker lock(&subscriber->m_mutex);
        subscriber->m_messages.append(received);
    });
}

MqttTestSubscriber::~MqttTestSubscriber()
{
    // The order matters: loop_stop without force waits for the network thread, which ends only
    // after a disconnect, and the client may be destroyed only once no callback can run.
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

bool MqttTestSubscriber::start(quint16 port, const QString &pattern)
{
    if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return false;
    if (mosquitto_loop_start(m_client) != MOSQ_ERR_SUCCESS)
        return false;
    return mosquitto_subscribe(m_client, nullptr, pattern.toUtf8().constData(), 0) == MOSQ_ERR_SUCCESS;
}

QList<MqttTestSubscriber::Message> MqttTestSubscriber::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QList<MqttTestSubscriber::Message> MqttTestSubscriber::messages(const QString &topic) const
{
    QList<Message> matching;
    for (const Message &message : messages())
        if (message.topic == topic)
            matching.append(message);
    return matching;
}

void MqttTestSubscriber::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
