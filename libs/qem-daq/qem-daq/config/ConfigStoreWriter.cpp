/*
 * Writes queued configuration and calibration versions into the store's SQLite file on a worker
 * thread, one transaction per batch, so that callers need not wait for the disk. A job goes from
 * enqueue() into m_pending, run() takes everything pending as one batch, and a batch that fails
 * goes back to the front for a later try unless the file is damaged. m_mutex guards the queue, its
 * counters and its flags; m_wake rouses the worker and m_idle those who wait for it. Finishing has
 * two steps, beginFinish() and then awaitFinish(), which gives up whatever the deadline leaves
 * unwritten. A process-wide registry lets one call flush or finish all writers of the same path.
 */
#include "ConfigStoreWriter.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Every writer alive in the process, for flushAll().
std::mutex registryMutex;
std::set<ConfigStoreWriter *> &registry()
{
    static std::set<ConfigStoreWriter *> writers;
    return writers;
}

QString newWriterConnectionName()
{
    // The name must be unique in the process, since addDatabase() replaces an existing connection
    // of the same name. Relaxed order is enough, as only the distinct number matters; the first
    // name ends in 1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qem-daq-store-writer-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Tells whether a newer job may take the place of an older one. The table is compared too, so a
// calibration record never displaces a configuration.
bool samePlace(const ConfigStoreWriter::Job &a, const ConfigStoreWriter::Job &b)
{
    return a.table == b.table && a.at.kind == b.at.kind && a.at.site == b.at.site && a.at.instance == b.at.instance
           && a.name == b.name;
}

constexpr int busyTimeoutMs = 5000;

QString describe(const ConfigStoreWriter::Job &job)
{
    if (job.table == ConfigStoreWriter::Job::Table::Calibrations)
        return QStringLiteral("calibration record (key %1)").arg(job.key);
    return QStringLiteral("configuration '%1' (key %2)").arg(job.name).arg(job.key);
}

} // namespace

// The thread starts in the body, not in the initializer list, because run() uses the mutex, the
// queue and other members that must exist by then.
ConfigStoreWriter::ConfigStoreWriter(const QString &path, StoreFileFollower::Identity file,
                                     std::function<void(const QString &)> failed)
    : m_path(path), m_absolutePath(QFileInfo(path).absoluteFilePath()), m_connection(newWriterConnectionName()),
      m_failed(std::move(failed)), m_file(file)
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("ConfigStoreWriter"));
    m_thread->start();
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().insert(this);
}

// Leaves the registry first, which also waits for a flushAll() or finishAll() still using this
// writer. The registry lock is released before finish(), so the wait here does not hold up the
// other writers.
ConfigStoreWriter::~ConfigStoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(this);
    }
    // Whatever a clean exit's finish() left is written now, or given up after the same wait.
    finish(Clock::now() + std::chrono::milliseconds(ConfigStore::finishWaitMs));
    {
        // Set only after finish() has emptied the queue: run() leaves its loop only when nothing
        // is pending, so with a version left that cannot be written, the wait for the thread would
        // not end.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void ConfigStoreWriter::enqueue(Job job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Searched from the newest end, so the job compared is the latest one waiting for that
        // place. A job in the batch being written is not in m_pending and cannot be replaced.
        const auto newest = std::find_if(m_pending.rbegin(), m_pending.rend(),
                                         [&](const Job &pending) { return samePlace(pending, job); });
        if (newest != m_pending.rend()) {
            // Only a job queued behind another of its place gets this mark here. With versions A,
            // B and C queued during one long write, B is marked behind A, then C drops B, and A
            // and C are written.
            job.mayGiveWay = true;
            if (newest->mayGiveWay) {
                // base() of a reverse iterator points one element past it, so the step forward is
                // needed to erase the job that was found.
                m_pending.erase(std::next(newest).base());
                ++m_superseded;
            }
        }
        // Numbers grow along the queue, and a dropped job leaves a gap. With 1, 2 and 3 queued and
        // 2 dropped, the batch ends in 3, which also satisfies a flush() waiting for 2.
        job.sequence = ++m_enqueued;
        m_pending.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// Waits for a try, not for success: a version that failed once already counts as attempted, so a
// file that stays busy does not block the caller for good. Versions queued after the call are not
// waited for.
void ConfigStoreWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 target = m_enqueued;
    if (m_attempted >= target)
        return;
    // Cuts short the pause after a failed try, which the caller would otherwise sit through.
    m_retryNow = true;
    m_wake.notify_one();
    m_idle.wait(lock, [this, target] { return m_attempted >= target; });
}

void ConfigStoreWriter::beginFinish(Clock::time_point deadline)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The start is kept when a finish is already under way, so the waiting time reported for a
        // version counts from the first call.
        if (!m_finishing)
            m_finishStarted = Clock::now();
        m_finishing = true;
        m_deadline = deadline;
        m_retryNow = true;
        m_foreignFile = false; // looked for again by the try this brings forward
    }
    m_wake.notify_one();
}

// Returns true when nothing had to be given up. The messages go out on the calling thread after
// m_mutex is released; under finishAll() the registry lock is still held, so the handler must not
// create or destroy a writer.
bool ConfigStoreWriter::awaitFinish(Clock::time_point deadline)
{
    std::deque<Job> givenUp;
    QString why;
    qint64 waitedMs = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Someone else's file at the path: waiting keeps nothing.
        m_idle.wait_until(lock, deadline, [this] { return (m_pending.empty() || m_foreignFile) && !m_busy; });
        // A try under way ends by the deadline: its busy time-out is cut to the time left.
        m_givingUp = true;
        // With m_givingUp set the worker takes no new batch, so once it is idle the queue holds
        // everything unwritten, including a batch that has just failed and been put back.
        m_idle.wait(lock, [this] { return !m_busy; });
        givenUp.swap(m_pending);
        why = m_lastError.isEmpty() ? QStringLiteral("not tried in time") : m_lastError;
        waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_finishStarted).count();
        // Releases every flush() still waiting for versions that will now not be tried. Clearing
        // the failure count lets a version queued later be tried at once, without the old pause.
        m_attempted = m_enqueued;
        m_failures = 0;
        m_finishing = false;
        m_givingUp = false;
    }
    m_idle.notify_all();
    for (const Job &job : givenUp)
        if (m_failed)
            m_failed(QStringLiteral("Configuration database '%1': %2 not stored: %3; given up after waiting "
                                    "%4 s for the file")
                         .arg(m_path, describe(job), why)
                         .arg(double(waitedMs) / 1000.0, 0, 'f', 1));
    return givenUp.empty();
}

bool ConfigStoreWriter::finish(Clock::time_point deadline)
{
    beginFinish(deadline);
    return awaitFinish(deadline);
}

bool ConfigStoreWriter::finishAll(const QString &path, Clock::time_point deadline)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Every writer of the file tries at once; then each is waited for until the one deadline.
    for (ConfigStoreWriter *writer : registry())
        if (writer->m_absolutePath == absolute)
            writer->beginFinish(deadline);
    bool all = true;
    // awaitFinish() stands left of the && so that it runs for each writer even after one has
    // failed. The deadline is shared, so several writers do not add up their waits.
    for (ConfigStoreWriter *writer : registry())
        if (writer->m_absolutePath == absolute)
            all = writer->awaitFinish(deadline) && all;
    return all;
}

void ConfigStoreWriter::flushAll(const QString &path)
{
    // Held while waiting, so that no writer goes away meanwhile; writers never take it themselves.
    std::lock_guard<std::mutex> lock(registryMutex);
    for (ConfigStoreWriter *writer : registry())
        if (writer->m_absolutePath == QFileInfo(path).absoluteFilePath())
            writer->flush();
}

quint64 ConfigStoreWriter::supersededCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_superseded;
}

// Needs failures of at least 1, as a negative shift is undefined; run() uses it only after a
// failure. Failure 1 gives 250 ms, failure 3 gives 1000 ms, and failure 6 and later give 8000 ms.
int ConfigStoreWriter::retryPauseMs(int failures)
{
    // 0.25 s, 0.5 s, 1 s ... up to 8 s between tries; a busy file adds its busy time-out to each.
    return 250 << std::min(failures - 1, 5);
}

void ConfigStoreWriter::run()
{
    {
        // Opened here and not in the constructor, because a Qt SQL connection may be used only in
        // the thread that created it. A failed open is not fatal, since followFile() opens the
        // connection again before each try.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        db.open();
        m_connected = StoreFileFollower::identityOf(m_path);
        int busyTimeout = busyTimeoutMs;
        for (;;) {
            std::deque<Job> batch;
            int attemptTimeout = busyTimeoutMs;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // A version queued during a pause wakes the thread but does not end the pause,
                // since m_failures is then above 0. Only m_retryNow or stopping cuts it short.
                const auto due = [this] {
                    return m_stopping || (!m_pending.empty() && !m_givingUp && (m_failures == 0 || m_retryNow));
                };
                if (m_failures == 0)
                    m_wake.wait(lock, due);
                else // a held-back batch is tried again after its pause, soon while finishing
                    m_wake.wait_for(lock,
                                    std::chrono::milliseconds(m_finishing ? std::min(retryPauseMs(m_failures), 500)
                                                                          : retryPauseMs(m_failures)),
                                    due);
                if (m_stopping && m_pending.empty())
                    break;
                // The timed wait can also end with nothing to do, or while awaitFinish() is
                // collecting the queue.
                if (m_pending.empty() || m_givingUp)
                    continue;
                if (m_finishing) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
                    // With 1200 ms left the try waits at most 1200 ms for a lock; past the
                    // deadline it gets 1 ms, never zero or a negative value.
                    attemptTimeout = int(std::clamp<qint64>(left.count(), 1, busyTimeoutMs));
                }
                m_retryNow = false;
                batch.swap(m_pending);
                // Set under the same lock that empties m_pending, so awaitFinish() cannot see an
                // empty queue and take the batch for written.
                m_busy = true;
            }
            bool foreign = false;
            bool damaged = false;
            QString why = followFile(db, busyTimeout, &foreign, &damaged);
            if (why.isEmpty() && attemptTimeout != busyTimeout) {
                QSqlQuery pragma(db);
                if (pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(attemptTimeout)))
                    busyTimeout = attemptTimeout;
            }
            if (why.isEmpty())
                why = writeBatch(batch);
            QStringList failedNow;
            bool recovered = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
                // Counts the try whether or not it succeeded; this is what flush() waits for.
                m_attempted = std::max(m_attempted, batch.back().sequence);
                m_foreignFile = foreign;
                if (why.isEmpty()) {
                    m_lastError.clear();
                    recovered = m_failures > 0;
                    m_failures = 0;
                    m_foreignSaid = false;
                } else if (damaged) {
                    // Never written: given up at once, as a store that found the damage gives up
                    // what it holds.
                    m_failures = 0;
                    m_lastError = why;
                    for (const Job &job : batch)
                        failedNow.append(QStringLiteral("Configuration database '%1': %2 not stored: %3; nothing "
                                                        "more is written into it.")
                                             .arg(m_path, describe(job), why));
                } else {
                    ++m_failures;
                    m_lastError = why;
                    for (Job &job : batch)
                        if (!job.reported) {
                            // The mark travels with the job back into the queue, so a version
                            // tried twenty times is reported once, while one that joins a later
                            // batch still gets its own message.
                            job.reported = true;
                            failedNow.append(QStringLiteral("Configuration database '%1': %2 not stored: %3. "
                                                            "Trying again until it is stored.")
                                                 .arg(m_path, describe(job), why));
                        }
                    if (foreign && !m_foreignSaid) {
                        m_foreignSaid = true;
                        failedNow.append(heldBackByForeignFile(batch, why));
                    }
                    // Ahead of what came meanwhile: the file keeps the commit order.
                    m_pending.insert(m_pending.begin(), std::make_move_iterator(batch.begin()),
                                     std::make_move_iterator(batch.end()));
                }
            }
            // Called without m_mutex, so the handler may queue a version. It must not wait for
            // this writer, as it runs on the very thread that would have to do the work.
            if (m_failed) {
                for (const QString &text : failedNow)
                    m_failed(text);
                if (recovered)
                    m_failed(QString());
            }
            m_idle.notify_all();
        }
        db.close();
    }
    // Outside the block above, because the QSqlDatabase object must be gone before its connection
    // is removed.
    QSqlDatabase::removeDatabase(m_connection);
}

// Makes sure the connection writes the file now at the path, and returns an empty text when a
// batch may be written. m_file is the file that should be written and m_connected the one the
// connection has open; when they differ, inserts would go into a file no longer at the path.
QString ConfigStoreWriter::followFile(QSqlDatabase &db, int &busyTimeout, bool *foreign, bool *damaged)
{
    const StoreFileFollower::Followed followed = StoreFileFollower::follow(m_path, m_file);
    if (followed.found == StoreFileFollower::Found::Damaged) {
        *damaged = true;
        return followed.problem;
    }
    if (followed.found == StoreFileFollower::Found::Foreign) {
        *foreign = true;
        return followed.problem;
    }
    if (!db.isOpen() || m_connected != m_file) {
        db.close();
        db.open();
        m_connected = StoreFileFollower::identityOf(m_path);
        busyTimeout = busyTimeoutMs;
        m_encoder = ConfigVersionEncoder(); // what it knew of the deleted file is not in the new one
    }
    if (!db.isOpen())
        return db.lastError().text();
    // Checked again after opening, as the file can be replaced between the two steps. The batch is
    // then held back, and the next try sees the same difference and reopens.
    return m_connected == m_file ? QString() : QStringLiteral("the file at the path changed while it was opened");
}

// Names only the batch just tried. Versions queued meanwhile are reported one by one at their own
// first failure.
QString ConfigStoreWriter::heldBackByForeignFile(const std::deque<Job> &batch, const QString &why) const
{
    QStringList held;
    for (const Job &job : batch)
        held.append(describe(job));
    return QStringLiteral("Configuration database '%1': %2; nothing is written into it. Held back: %3. To keep them, "
                          "move that away from '%1': a new store file is then made there and they are stored in it; "
                          "they are given up when the program ends first.")
        .arg(m_path, why, held.join(QLatin1String(", ")));
}

// Stores the whole batch or none of it. One failed insert undoes the earlier ones, so run() can
// put the full batch back without storing a version twice or changing the order.
QString ConfigStoreWriter::writeBatch(std::deque<Job> &batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Read before the transaction, which then only writes.
    std::vector<std::pair<ConfigStore::Location, QString>> places;
    for (const Job &job : batch)
        if (job.table == Job::Table::Configs)
            places.emplace_back(job.at, job.name);
    // A busy file fails this read as it would the insert: the try ends now, after one busy time-out,
    // not two (a clean exit's bounded wait would be spent on one try).
    if (const QString why = m_encoder.prepare(db, places); !why.isEmpty())
        return why;
    if (!db.transaction())
        return db.lastError().text();
    QSqlQuery configs(db);
    configs.prepare(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, "
                                   "document, delta_base, delta_step) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery calibrations(db);
    calibrations.prepare(QStringLiteral("INSERT INTO calibrations (program_kind, site, instance, config_key, "
                                        "saved_at, record) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Job &job : batch) {
        const bool config = job.table == Job::Table::Configs;
        QSqlQuery &q = config ? configs : calibrations;
        // Values are bound by position, so this order must match the column lists above; only
        // configurations have a name between instance and key.
        q.addBindValue(static_cast<qint32>(job.at.kind));
        q.addBindValue(job.at.site);
        q.addBindValue(job.at.instance);
        if (config)
            q.addBindValue(job.name);
        q.addBindValue(job.key);
        // The time comes with the job, so a version stored after several tries keeps the time it
        // was given.
        q.addBindValue(job.savedAt);
        // Called again at each try of a held-back job, so it must be able to give its text more
        // than once.
        const QByteArray text = job.document();
        ConfigVersionEncoder::Encoded encoded;
        if (config) {
            encoded = m_encoder.encode(job.at, job.name, text);
            q.addBindValue(encoded.stored);
            q.addBindValue(encoded.base);
            q.addBindValue(encoded.step);
        } else {
            q.addBindValue(ConfigStore::compressDocument(text));
        }
        if (!q.exec()) {
            const QString why = q.lastError().text();
            db.rollback();
            return why;
        }
        // The row id exists only after the insert. The encoder gets it before the next job, which
        // may be a newer version of the same name in this batch.
        if (config)
            m_encoder.inserted(job.at, job.name, q.lastInsertId().toLongLong(), encoded, text);
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        // Without this a failed commit, on a busy file for example, could leave the transaction
        // open, and the next try could not begin its own.
        db.rollback();
        return why;
    }
    // Reached only once the rows are in the file; a batch that was rolled back returns earlier and
    // is never confirmed to the encoder.
    m_encoder.committed();
    return QString();
}
