#include "CalConfigDb.h"

#include "JsonReader.h"

#include <lib-common/Globals.h>
#include <lib-common/ValueJson.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

CalConfigDb::CalConfigDb(QObject *parent) : QObject(parent)
{
    QString problem;
    const auto location = ConfigStore::currentLocation(&problem);
    m_location = location.value_or(ConfigStore::Location{Globals::instance().daqModule, QStringLiteral("local"),
                                                         QStringLiteral("default")});
    if (location) {
        m_store.open(ConfigStore::configuredPath());
    } else {
        qCritical().noquote() << QStringLiteral("Calibration store: %1. Starting with an in-memory store.").arg(problem);
        m_store.openInMemory();
    }

    qint64 before = -1;
    while (const auto stored = m_store.latestCalibration(m_location, before)) {
        CalConfig config;
        const QString error = JsonReader::readRecord(stored->text.toUtf8(), config);
        if (error.isEmpty()) {
            m_current = config;
            m_lastStored = config;
            break;
        }
        qCritical().noquote() << QStringLiteral("Stored calibration record (key %1, saved %2) cannot be read: %3")
                                     .arg(stored->key)
                                     .arg(stored->savedAt.toString(Qt::ISODate), error);
        before = stored->id;
    }
}

CalConfigDb::~CalConfigDb() = default;

void CalConfigDb::scheduleFirstDelivery()
{
    if (m_delivered || m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &CalConfigDb::deliver, Qt::QueuedConnection);
}

void CalConfigDb::deliver()
{
    if (m_delivered)
        return;
    m_delivered = true;
    emit calConfigChanged(m_current);
}

void CalConfigDb::setCalConfig(const ConfigKey &key, const CalConfig &config)
{
    if (!m_delivered)
        return;
    m_current = config;
    if (m_lastStored ? *m_lastStored == config : config.results.isEmpty())
        return;
    const QString text =
        QString::fromUtf8(QJsonDocument(qem::json::toJson(config).toObject()).toJson(QJsonDocument::Compact));
    if (m_store.insertCalibration(m_location, key, text))
        m_lastStored = config;
}
