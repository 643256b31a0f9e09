#pragma once
// Sends metrics as InfluxDB line protocol over UDP to --metrics HOST:PORT; off by default.
// One process-wide sender; send() may be called from any thread.

#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QVariant>

class MetricSender
{
public:
    // Configured from FrameworkOptions (metricsHost, metricsPort) on first use.
    static MetricSender &instance();

    // One point, time-stamped now. False when metrics are off, the point cannot be written or the
    // datagram cannot be sent (each logged, the last two as warnings).
    static bool send(const QString &measurement, const QMap<QString, QVariant> &fields,
                     const QMap<QString, QString> &tags = {});

    // Empty host: off. A host name is resolved here, once.
    void setTarget(const QString &host, quint16 port);
    bool isEnabled() const;

    MetricSender(const MetricSender &) = delete;
    MetricSender &operator=(const MetricSender &) = delete;

private:
    MetricSender();
    bool sendPoint(const QByteArray &point);

    mutable QMutex m_mutex;
    QHostAddress m_address;
    quint16 m_port = 0;
};
