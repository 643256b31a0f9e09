/*
 * Formats measurements as line protocol points and sends each one as its own UDP datagram. The
 * static send() fetches the process-wide sender, whose constructor takes the target from the
 * options, builds the point and hands it to sendPoint(). Threads share the target address and port
 * under one mutex, and a null address is the one sign that metrics are off.
 */
#include "MetricSender.h"

#include <qem-daq/options/FrameworkOptionParsing.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/publish/LineProtocol.h>

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QUdpSocket>

MetricSender::MetricSender()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    setTarget(options.metricsHost, options.metricsPort);
}

MetricSender &MetricSender::instance()
{
    static MetricSender sender;
    return sender;
}

void MetricSender::setTarget(const QString &host, quint16 port)
{
    QHostAddress address = qem::options::resolveHost(host);
    if (!host.isEmpty()) {
        if (address.isNull())
            qWarning().noquote() << QStringLiteral("Metrics: cannot resolve host '%1'; metrics off").arg(host);
        else if (port == 0) {
            qWarning().noquote() << QStringLiteral("Metrics: no port for host '%1'; metrics off").arg(host);
            // isEnabled() looks at the address alone, so a missing port has to clear it to turn
            // metrics off.
            address.clear();
        }
    }
    // Locked only after the lookup: resolving a name can block, and sending threads would wait on
    // the mutex meanwhile.
    QMutexLocker lock(&m_mutex);
    m_address = address;
    m_port = address.isNull() ? 0 : port;
    if (!m_address.isNull())
        qInfo().noquote() << QStringLiteral("Metrics: sending to %1 port %2").arg(m_address.toString()).arg(m_port);
}

bool MetricSender::isEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return !m_address.isNull();
}

bool MetricSender::send(const QString &measurement, const QMap<QString, QVariant> &fields,
                        const QMap<QString, QString> &tags)
{
    MetricSender &sender = instance();
    if (!sender.isEnabled())
        return false;
    QString error;
    // Milliseconds scaled to nanoseconds: 1700000000123 becomes 1700000000123000000, so the last
    // six digits are zero.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const QByteArray point = lineProtocolPoint(measurement, fields, tags, nowNs, &error);
    if (point.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Metrics: point '%1' not sent: %2").arg(measurement, error);
        return false;
    }
    return sender.sendPoint(point);
}

bool MetricSender::sendPoint(const QByteArray &point)
{
    QHostAddress address;
    quint16 port = 0;
    {
        // Copied under the lock, so the socket work below runs without holding up other threads.
        QMutexLocker lock(&m_mutex);
        address = m_address;
        port = m_port;
    }
    // Checked again, as setTarget() may have turned metrics off since send() asked.
    if (address.isNull())
        return false;
    // A socket of the calling thread: send() is called from the main and from worker threads.
    QUdpSocket socket;
    if (socket.writeDatagram(point, address, port) != point.size()) {
        qWarning().noquote() << QStringLiteral("Metrics: cannot send to %1 port %2: %3")
                                    .arg(address.toString())
                                    .arg(port)
                                    .arg(socket.errorString());
        return false;
    }
    return true;
}
