/*
 * Records the links reported to a dispatcher and counts them on request. Each record holds a
 * guarded pointer for matching and a text made at once, so a link can still be named after its
 * receiver is destroyed.
 */
#include "AbstractDispatcher.h"

#include <QDebug>

namespace {

QString objectText(const QObject *object)
{
    if (!object)
        return QStringLiteral("(null)");
    const QString name = object->objectName();
    const QString className = QString::fromLatin1(object->metaObject()->className());
    return name.isEmpty() ? className : QStringLiteral("%1 \"%2\"").arg(className, name);
}

} // namespace

AbstractDispatcher::AbstractDispatcher(QObject *parent) : QObject(parent) {}

AbstractDispatcher::~AbstractDispatcher() = default;

void AbstractDispatcher::logConnection(const QObject *receiver, const QString &topic, const QString &direction) const
{
    m_connections.append(Connection{const_cast<QObject *>(receiver), objectText(receiver), topic, direction});
    qDebug().noquote() << QStringLiteral("%1 %2 %3 [%4]").arg(objectText(this), direction, objectText(receiver), topic);
}

int AbstractDispatcher::connectionCount(const QObject *receiver, const QString &topic) const
{
    int n = 0;
    // Pointers of destroyed receivers have become null, so their links no longer count for the old
    // address.
    for (const Connection &c : m_connections)
        if (c.receiver.data() == receiver && c.topic == topic)
            ++n;
    return n;
}
