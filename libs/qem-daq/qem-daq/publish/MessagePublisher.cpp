/*
 * Publishes messages to an MQTT broker through libmosquitto, dropping them while there is no
 * connection. setBroker() replaces the client and starts the library's network thread, which runs
 * the connect and disconnect callbacks; if the first connect fails at once, a second thread
 * repeats it. m_mutex guards the client pointer between callers of setBroker(), pub() and
 * isEnabled(). Neither the callbacks nor the retry thread may take it, because stop() waits for
 * both threads while its caller holds it. The callbacks report through flags that limit the log to
 * one message per outage.
 */
#include "MessagePublisher.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// mosquitto_lib_init() has to come before other library calls and is not thread-safe, hence the
// once flag.
void initLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The process id keeps two programs of the same module on one machine apart; a broker drops the
// older connection when a client id is used again.
QString clientId()
{
    return QStringLiteral("qem-daq-%1-%2")
        .arg(Globals::instance().daqModule.toString())
        .arg(QCoreApplication::applicationPid());
}

} // namespace

MessagePublisher::MessagePublisher()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    setBroker(options.mqttHost, options.mqttPort);
}

MessagePublisher::~MessagePublisher()
{
    QMutexLocker lock(&m_mutex);
    stop();
}

MessagePublisher &MessagePublisher::instance()
{
    static MessagePublisher publisher;
    return publisher;
}

// The caller holds m_mutex. The order matters: the retry thread uses the client and must end
// before it is destroyed, and mosquitto_loop_stop() without force waits for the network thread,
// which ends only after the disconnect. Does nothing without a client, so it can be repeated.
void MessagePublisher::stop()
{
    if (!m_client)
        return;
    stopRetrying();
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
    m_client = nullptr;
    m_connected = false;
}

void MessagePublisher::setBroker(const QString &host, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    stop();
    m_host = host;
    m_port = port;
    if (host.isEmpty())
        return;

    initLibraryOnce();
    // Passing this as user data is how the static callbacks find the publisher.
    m_client = mosquitto_new(clientId().toUtf8().constData(), true, this);
    if (!m_client) {
        qWarning().noquote() << QStringLiteral("MQTT: cannot create a client; publishing off");
        return;
    }
    mosquitto_connect_callback_set(m_client, &MessagePublisher::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MessagePublisher::onDisconnect);
    // The library's own reconnects wait from 1 s up to 30 s, growing exponentially.
    mosquitto_reconnect_delay_set(m_client, 1, 30, true);
    m_unreachableSaid = false;
    const int connectResult = mosquitto_connect_async(m_client, host.toUtf8().constData(), port, 30);
    // Not fatal: the client is kept, so isEnabled() stays true while the retry thread goes on
    // trying.
    if (connectResult != MOSQ_ERR_SUCCESS) {
        qWarning().noquote() << QStringLiteral("MQTT: cannot connect to %1 port %2: %3; retrying, messages are "
                                               "dropped until it connects")
                                    .arg(host)
                                    .arg(port)
                                    .arg(QString::fromUtf8(mosquitto_strerror(connectResult)));
        // Set before the network thread starts, so that onDisconnect() does not repeat this
        // warning.
        m_unreachableSaid = true;
    }
    const int loopResult = mosquitto_loop_start(m_client);
    if (loopResult != MOSQ_ERR_SUCCESS) {
        qWarning().noquote() << QStringLiteral("MQTT: cannot start the network loop: %1; publishing off")
                                    .arg(QString::fromUtf8(mosquitto_strerror(loopResult)));
        // No network or retry thread runs at this point, so the client can be destroyed without
        // stop().
        mosquitto_destroy(m_client);
        m_client = nullptr;
        return;
    }
    // Publishing is said once it is so, when the broker has taken the connection.
    if (connectResult != MOSQ_ERR_SUCCESS)
        retryFirstConnect();
    else
        qInfo().noquote() << QStringLiteral("MQTT: connecting to %1 port %2").arg(host).arg(port);
}

void MessagePublisher::retryFirstConnect()
{
    m_retryStopping = false;
    // The client is captured by value, so the thread never reads m_client, which m_mutex guards.
    // Pauses run 1, 2, 4, 8, 16, 30, 30 seconds.
    m_retry = std::thread([this, client = m_client] {
        // Paused as the library pauses its own reconnects: 1 s, growing to 30 s.
        for (int pauseS = 1;; pauseS = std::min(pauseS * 2, 30)) {
            std::unique_lock<std::mutex> lock(m_retryMutex);
            // Returns true only when a stop was asked for; a timeout gives false and leads to the
            // next attempt.
            if (m_retryWake.wait_for(lock, std::chrono::seconds(pauseS), [this] { return m_retryStopping; }))
                return;
            // m_retryMutex is still held here, so stopRetrying() waits for an attempt under way to
            // finish.
            if (mosquitto_reconnect_async(client) == MOSQ_ERR_SUCCESS)
                return; // the network thread takes over, reconnecting by itself from now on
        }
    });
}

void MessagePublisher::stopRetrying()
{
    // A thread that has already returned is still joinable and must be joined, or assigning the
    // next one to m_retry would terminate the program.
    if (!m_retry.joinable())
        return;
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the thread's
        // test of the flag and its sleep.
        std::lock_guard<std::mutex> lock(m_retryMutex);
        m_retryStopping = true;
    }
    m_retryWake.notify_all();
    m_retry.join();
}

// Tells that a client exists, not that the broker is connected.
bool MessagePublisher::isEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_client != nullptr;
}

// True means the library accepted the message, not that it arrived: it goes out with QoS 0 and not
// retained. The topic is checked before locking, so a bad one is reported even with publishing
// off.
bool MessagePublisher::pub(const QString &topic, const QByteArray &payload)
{
    if (topic.contains(QLatin1Char('+')) || topic.contains(QLatin1Char('#'))) {
        qWarning().noquote() << QStringLiteral("MQTT: topic '%1' refused: wildcards are not allowed in a published topic")
                                    .arg(topic);
        return false;
    }
    const QByteArray topicUtf8 = topic.toUtf8();
    if (topic.isEmpty() || mosquitto_pub_topic_check2(topicUtf8.constData(), size_t(topicUtf8.size())) != MOSQ_ERR_SUCCESS) {
        qWarning().noquote() << QStringLiteral("MQTT: topic '%1' refused: not a valid topic").arg(topic);
        return false;
    }

    QMutexLocker lock(&m_mutex);
    if (!m_client)
        return false;
    const int result =
        mosquitto_publish(m_client, nullptr, topicUtf8.constData(), payload.size(), payload.constData(), 0, false);
    if (result != MOSQ_ERR_SUCCESS) {
        // One warning per outage; the broker may stay away for long and messages keep coming.
        if (!m_dropWarned.exchange(true))
            qWarning().noquote() << QStringLiteral("MQTT: message to '%1' dropped: %2")
                                        .arg(topic, QString::fromUtf8(mosquitto_strerror(result)));
        return false;
    }
    return true;
}

void MessagePublisher::onConnect(mosquitto *, void *self, int result)
{
    auto *publisher = static_cast<MessagePublisher *>(self);
    if (result != 0) {
        qWarning().noquote() << QStringLiteral("MQTT: broker refused the connection: %1")
                                    .arg(QString::fromUtf8(mosquitto_connack_string(result)));
        return;
    }
    publisher->m_connected = true;
    publisher->m_dropWarned = false;
    publisher->m_unreachableSaid = false;
    // The host and port change only while no callback runs (setBroker stops the network thread first).
    qInfo().noquote() << QStringLiteral("MQTT: connected; publishing to %1 port %2").arg(publisher->m_host).arg(publisher->m_port);
}

void MessagePublisher::onDisconnect(mosquitto *, void *self, int reason)
{
    auto *publisher = static_cast<MessagePublisher *>(self);
    // Reads and clears in one step, before the early return, so the flag is also cleared on a
    // disconnect this side asked for (reason 0).
    const bool wasConnected = publisher->m_connected.exchange(false);
    if (reason == 0)
        return;
    // A try that never reached the broker lost no connection: said once until one is made.
    if (wasConnected)
        qWarning().noquote() << QStringLiteral("MQTT: connection lost; reconnecting");
    else if (!publisher->m_unreachableSaid.exchange(true))
        qWarning().noquote() << QStringLiteral("MQTT: cannot connect to %1 port %2; retrying, messages are dropped "
                                               "until it connects")
                                    .arg(publisher->m_host)
                                    .arg(publisher->m_port);
}
