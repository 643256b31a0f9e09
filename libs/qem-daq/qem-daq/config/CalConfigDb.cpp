/*
 * Loads the newest readable calibration record while constructing, announces it once from
 * deliver(), and from then on queues each committed record that differs from the last one queued
 * or loaded. Commits that arrive before the delivery are dropped, so the signals have to be
 * connected before deliver() runs. The file work is left to the ConfigStore member, which may be
 * on a file, read-only or in memory.
 */
#include "CalConfigDb.h"

#include "JsonReader.h"

#include <lib-common/Globals.h>
#include <lib-common/ValueJson.h>
#include <qem-daq/config/RecordJsonText.h>

#include <QCoreApplication>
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
    // Set before open(), so that no failure goes unheard. The queued call emits the signal in this
    // object's thread, whichever thread reports.
    m_store.setWriteFailureHandler([this](const QString &text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                // The record is tried again until it is stored; an empty text says it is.
                emit storeWarningChanged(text);
            },
            Qt::QueuedConnection);
    });
    if (location) {
        m_store.open(ConfigStore::configuredPath());
    } else {
        qCritical().noquote() << QStringLiteral("Calibration store: %1. Starting with an in-memory store.").arg(problem);
        m_store.openInMemory();
    }

    loadNewest();
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_store.finishWrites(); });
}

CalConfigDb::~CalConfigDb() = default;

void CalConfigDb::loadNewest()
{
    CalConfig config;
    const ConfigStore::Readable readable =
        m_store.newestReadable(m_location, QString(), true, QStringLiteral("calibration record"),
                               [&config](const QByteArray &text) {
                                   config = CalConfig(); // nothing left of a version skipped
                                   return JsonReader::readRecord(text, config);
                               });
    QString failure = readable.error;
    if (!failure.isEmpty())
        qCritical().noquote() << QStringLiteral("Configuration database '%1': reading the calibration records failed: %2")
                                     .arg(m_store.path(), failure);
    if (readable.stored) {
        m_current = config;
        m_lastStored = config;
    }
    // The listing itself worked, but versions were skipped in a file known to be damaged, so the
    // damage counts as the failure.
    if (failure.isEmpty() && m_store.isDamaged() && readable.skipped > 0)
        failure = m_store.damage();
    if (failure.isEmpty())
        return;
    // As the configuration store does: a file of which nothing can be read is not used, a damaged
    // one is not written.
    if (!m_lastStored)
        m_store.abandonFile(QStringLiteral("no calibration record can be read (%1)").arg(failure));
    else
        m_store.useDamaged(failure);
}

void CalConfigDb::scheduleFirstDelivery()
{
    if (m_delivered || m_deliveryQueued)
        return;
    // Keeps a second call from queueing again before the first has run.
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
    // With nothing stored so far, an empty record counts as unchanged and is not written.
    if (m_lastStored ? *m_lastStored == config : config.results.isEmpty())
        return;
    if (m_store.isReadOnly())
        return;
    // The lambda holds its own copy of the record, so later commits cannot alter what is written.
    // m_lastStored follows at queueing, not at writing.
    m_store.queueCalibration(m_location, key, [config] { return qem::json::toJsonText(config); });
    m_lastStored = config;
}
