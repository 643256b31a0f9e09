#pragma once
// Publishes messages over MQTT to the broker of --mqtt HOST[:PORT]; off by default. One
// process-wide publisher; pub() may be called from any thread. The network loop runs in a thread of
// the MQTT library; a lost broker is reconnected in the background, messages meanwhile are dropped.

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mosquitto;

class MessagePublisher
{
public:
    // Configured from FrameworkOptions (mqttHost, mqttPort) on first use.
    static MessagePublisher &instance();

    // QoS 0, not retained. False when publishing is off, the topic is refused (a wildcard "+" or
    // "#", empty, not valid UTF-8) or the broker is not connected.
    bool pub(const QString &topic, const QByteArray &payload);

    // Empty host: off. Replaces the current connection.
    void setBroker(const QString &host, quint16 port);
    bool isEnabled() const;
    bool isConnected() const { return m_connected.load(); }

    ~MessagePublisher();
    MessagePublisher(const MessagePublisher &) = delete;
    MessagePublisher &operator=(const MessagePublisher &) = delete;

private:
    MessagePublisher();
    void stop();
    // The library's network thread waits for a first connect that did not fail at once: a broker
    // refusing the first try (not listening yet) is tried again from here until one goes out.
    void retryFirstConnect();
    void stopRetrying();
    static void onConnect(mosquitto *client, void *self, int result);
    static void onDisconnect(mosquitto *client, void *self, int reason);

    mutable QMutex m_mutex;
    mosquitto *m_client = nullptr;
    QString m_host;
    quint16 m_port = 0;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_dropWarned{false};
    std::atomic<bool> m_unreachableSaid{false}; // since the last connection, that none is made
    std::thread m_retry;
    std::mutex m_retryMutex;
    std::condition_variable m_retryWake;
    bool m_retryStopping = false;
};
