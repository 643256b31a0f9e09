#pragma once
// The configuration store's writes, off the committing thread: one worker thread with its own
// connection to the file writes jobs in the order they came, each batch in one transaction. Of
// the jobs for one place that queue up behind a write, the first and the newest are kept (a burst
// of commits stores its first and its last version, not every step); a job's document is made and
// encoded on the worker (ConfigVersionEncoder), so skipped versions cost nothing. The destructor
// writes everything still pending.

#include <qem-daq/config/ConfigKey.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/ConfigVersionEncoder.h>

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

class ConfigStoreWriter
{
public:
    struct Job
    {
        enum class Table { Configs, Calibrations };
        Table table = Table::Configs;
        ConfigStore::Location at;
        QString name; // empty for calibration records
        ConfigKey key = -1;
        QString savedAt;
        std::function<QByteArray()> document; // the JSON text, made on the worker
        bool mayGiveWay = false;              // set by the writer: not the first of its burst
    };

    // `failed` is called on the worker thread with a text naming what was not stored.
    ConfigStoreWriter(const QString &path, std::function<void(const QString &)> failed);
    ~ConfigStoreWriter();
    ConfigStoreWriter(const ConfigStoreWriter &) = delete;
    ConfigStoreWriter &operator=(const ConfigStoreWriter &) = delete;

    void enqueue(Job job);
    // Returns once every job enqueued before the call is written (or has failed).
    void flush();
    // The same for every writer of the process that writes `path`: any store of the file then
    // reads what any other has committed.
    static void flushAll(const QString &path);
    // Jobs that gave way to a newer one for the same place since the start.
    quint64 supersededCount() const;

private:
    void run();
    void writeBatch(std::deque<Job> &batch);

    const QString m_path;
    const QString m_absolutePath;
    const QString m_connection;
    const std::function<void(const QString &)> m_failed;
    QThread *m_thread = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_pending;
    bool m_busy = false;
    bool m_stopping = false;
    quint64 m_superseded = 0;
    ConfigVersionEncoder m_encoder; // the worker's only
};
