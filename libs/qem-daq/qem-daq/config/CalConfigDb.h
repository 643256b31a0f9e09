#pragma once
// The calibration store: keeps every calibration record committed to it, with its key and time,
// under (program kind, site, instance) in the configuration database file. It loads the newest
// record at start and hands it over once the wiring is done (scheduleFirstDelivery(), queued);
// until then it stores nothing, so the empty record the dispatcher starts with never replaces a
// stored one.

#include "CalConfig.h"
#include "ConfigStore.h"

#include <lib-common/ConfigKey.h>

#include <QObject>

#include <optional>

class CalConfigDb : public QObject
{
    Q_OBJECT

public:
    explicit CalConfigDb(QObject *parent = nullptr);
    ~CalConfigDb() override;

    // Queues the first delivery; once, later calls do nothing.
    void scheduleFirstDelivery();
    bool isDelivered() const { return m_delivered; }

    QString databasePath() const { return m_store.path(); }
    bool isPersistent() const { return m_store.isPersistent(); }
    bool isReadOnly() const { return m_store.isReadOnly(); }
    // Waits until every record committed has been tried: written, or held back by a busy file
    // (it is tried again until it is written).
    void flush() const { m_store.flush(); }
    // The record held: the loaded one, then the last one committed.
    const CalConfig &currentCalConfig() const { return m_current; }

public slots:
    // The first delivery, at once (once).
    void deliver();
    // A committed record; stored from the first delivery on, when it differs from the last stored.
    void setCalConfig(const ConfigKey &key, const CalConfig &config);

signals:
    void calConfigChanged(const CalConfig &config) const;
    // A record that could not be written (the text of the critical line logged).
    void storeWarningChanged(const QString &warning) const;

private:
    // The newest readable record; unreadable ones are reported and skipped.
    void loadNewest();

    ConfigStore m_store;
    ConfigStore::Location m_location;
    CalConfig m_current;
    std::optional<CalConfig> m_lastStored;
    bool m_delivered = false;
    bool m_deliveryQueued = false;
};
