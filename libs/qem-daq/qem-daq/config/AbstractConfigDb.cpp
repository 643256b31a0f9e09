/*
 * Makes sure the first configuration is delivered at most once and announces changes of the
 * store's texts. scheduleFirstDelivery() queues deliver(), which hands over to the subclass's
 * doFirstDelivery() unless the delivery was made or dropped meanwhile.
 */
#include "AbstractConfigDb.h"

#include <QMetaObject>

AbstractConfigDb::AbstractConfigDb(QObject *parent) : QObject(parent) {}

AbstractConfigDb::~AbstractConfigDb() = default;

void AbstractConfigDb::scheduleFirstDelivery()
{
    if (m_delivered || m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &AbstractConfigDb::deliver, Qt::QueuedConnection);
}

void AbstractConfigDb::deliver()
{
    if (m_delivered || m_dropped)
        return;
    // Set before the call, so a deliver() reached from within doFirstDelivery() returns at once.
    m_delivered = true;
    doFirstDelivery();
}

void AbstractConfigDb::setStoreWarning(const QString &warning)
{
    if (warning == m_storeWarning)
        return;
    m_storeWarning = warning;
    emit storeWarningChanged(warning);
}

void AbstractConfigDb::setVersionWarning(const QString &warning)
{
    if (warning == m_versionWarning)
        return;
    m_versionWarning = warning;
    emit versionWarningChanged(warning);
}

void AbstractConfigDb::setHeldVersion(const QString &version)
{
    if (version == m_heldVersion)
        return;
    m_heldVersion = version;
    emit heldVersionChanged(version);
}
