#pragma once
// The configuration store's writes, off the committing thread: one worker thread with its own
// connection to the file writes jobs in the order they came, each batch in one transaction. Of
// the jobs for one place that queue up behind a write, the first and the newest are kept (a burst
// of commits stores its first and its last version, not every step); a job's document is made and
// encoded on the worker (ConfigVersionEncoder), so skipped versions cost nothing.
//
// A batch that cannot be written (another process holds the file beyond the busy time-out, a full
// disk) stays queued, ahead of later jobs, and is tried again with a growing pause until it is
// written. finish() and the destructor wait a bounded time for what is pending and then give up,
// naming each version not stored.
//
// Before each batch the path is checked (StoreFileFollower): a batch for a deleted file goes into
// the store file made in its place; one for a file that someone else put at the path is held back,
// with a critical line naming what is held and what the operator does, and a clean exit then gives
// it up at once instead of waiting. A batch for a file that a store of the process found damaged
// is given up at once, each version named in a critical line.

#include <lib-common/ConfigKey.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/ConfigVersionEncoder.h>
#include <qem-daq/config/StoreFileFollower.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QSqlDatabase;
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
        quint64 sequence = 0;                 // set by the writer: the order of enqueueing
        bool reported = false;                // set by the writer: its failure was reported
    };

    // `failed` is called on the worker thread (by finish(), on the caller's) with a text naming a
    // version not stored (once per version, when it first fails and when it is given up), and with
    // an empty text when the versions held back are written after all.
    // `file`: the file the store opened at `path`.
    ConfigStoreWriter(const QString &path, StoreFileFollower::Identity file, std::function<void(const QString &)> failed);
    ~ConfigStoreWriter();
    ConfigStoreWriter(const ConfigStoreWriter &) = delete;
    ConfigStoreWriter &operator=(const ConfigStoreWriter &) = delete;

    using Clock = std::chrono::steady_clock;

    void enqueue(Job job);
    // Returns once every job enqueued before the call has been tried (written, or failed and held
    // for the next try, which this call brings forward).
    void flush();
    // The same for every writer of the process that writes `path`: any store of the file then
    // reads what any other has committed.
    static void flushAll(const QString &path);
    // Waits until every job enqueued so far is written or `deadline` has passed; what is still
    // not written then is given up (reported through `failed`). True when nothing was given up.
    bool finish(Clock::time_point deadline);
    // finish() for every writer of `path`, all with one deadline.
    static bool finishAll(const QString &path, Clock::time_point deadline);
    // Jobs that gave way to a newer one for the same place since the start.
    quint64 supersededCount() const;

private:
    void run();
    // Empty when the batch is written (in one transaction), else why not; nothing is reported.
    QString writeBatch(std::deque<Job> &batch);
    // Empty when the connection is to the file to write (following one made in place of a deleted
    // file), else why nothing is written; `foreign` is set when someone else's file is there,
    // `damaged` when a store of the process found the file damaged.
    QString followFile(QSqlDatabase &db, int &busyTimeout, bool *foreign, bool *damaged);
    // The critical line of versions held back by someone else's file at the path.
    QString heldBackByForeignFile(const std::deque<Job> &batch, const QString &why) const;
    void beginFinish(Clock::time_point deadline);
    bool awaitFinish(Clock::time_point deadline);
    static int retryPauseMs(int failures);

    const QString m_path;
    const QString m_absolutePath;
    const QString m_connection;
    const std::function<void(const QString &)> m_failed;
    QThread *m_thread = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_pending; // a failed batch is put back at its front
    bool m_busy = false;
    bool m_stopping = false;
    quint64 m_superseded = 0;
    ConfigVersionEncoder m_encoder; // the worker's only
    quint64 m_enqueued = 0;  // the sequence number of the newest job
    quint64 m_attempted = 0; // every job up to this sequence number has been tried
    int m_failures = 0;      // failed tries in a row
    bool m_retryNow = false; // the next try without the pause
    bool m_finishing = false;
    bool m_givingUp = false;
    Clock::time_point m_deadline;
    Clock::time_point m_finishStarted;
    QString m_lastError;
    bool m_foreignFile = false;     // the last try found someone else's file at the path
    bool m_foreignSaid = false;     // its critical line is given, until a batch is written
    StoreFileFollower::Identity m_file;      // the worker's only, like the two below
    StoreFileFollower::Identity m_connected;
};
