#pragma once
// A real MQTT broker for tests (the mosquitto program on a free loopback port, with its own
// configuration in a temporary directory) and a real subscriber with its own network thread.
// Tests that use these link the MQTT library: add PkgConfig::MOSQUITTO to TEST_LINKS.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>

struct mosquitto;

class MqttTestBroker
{
public:
    MqttTestBroker();
    ~MqttTestBroker();
    MqttTestBroker(const MqttTestBroker &) = delete;
    MqttTestBroker &operator=(const MqttTestBroker &) = delete;

    static QString brokerPath();
    static bool isInstalled();

    // Starts the broker and waits until it accepts connections; false with the reason in `error`.
    // A broker started again (after stop()) listens on the port it had.
    bool start(QString *error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    // From the next start on, clients without a user name are refused (CONNACK "not authorised").
    void setAnonymousRefused(bool refused) { m_anonymousRefused = refused; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_anonymousRefused = false;
};

class MqttTestSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        qint64 receivedMs = 0; // on a monotonic clock, for checking intervals
        qint64 receivedAtSecs = 0; // wall-clock seconds since the epoch, for checking time stamps
    };

    MqttTestSubscriber();
    ~MqttTestSubscriber();
    MqttTestSubscriber(const MqttTestSubscriber &) = delete;
    MqttTestSubscriber &operator=(const MqttTestSubscriber &) = delete;

    // Connects to the broker on loopback and subscribes to `pattern`; wait for subscribed().
    bool start(quint16 port, const QString &pattern);
    bool subscribed() const { return m_subscribed.load(); }

    QList<Message> messages() const;
    QList<Message> messages(const QString &topic) const;
    void clear();

private:
    mosquitto *m_client = nullptr;
    std::atomic<bool> m_subscribed{false};
    mutable QMutex m_mutex;
    QList<Message> m_messages;
};
