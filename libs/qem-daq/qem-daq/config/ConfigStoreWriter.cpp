#include "ConfigStoreWriter.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qem-daq-store-writer-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

bool samePlace(const ConfigStoreWriter::Job &a, const ConfigStoreWriter::Job &b)
{
    return a.table == b.table && a.at.kind == b.at.kind && a.at.site == b.at.site && a.at.instance == b.at.instance
           && a.name == b.name;
}

QString describe(const ConfigStoreWriter::Job &job)
{
    if (job.table == ConfigStoreWriter::Job::Table::Calibrations)
        return QStringLiteral("calibration record (key %1)").arg(job.key);
    return QStringLiteral("configuration '%1' (key %2)").arg(job.name).arg(job.key);
}

} // namespace

ConfigStoreWriter::ConfigStoreWriter(const QString &path, std::function<void(const QString &)> failed)
    : m_path(path), m_absolutePath(QFileInfo(path).absoluteFilePath()), m_connection(newWriterConnectionName()), m_failed(std::move(failed))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("ConfigStoreWriter"));
    m_thread->start();
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().insert(this);
}

ConfigStoreWriter::~ConfigStoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry().erase(this);
    }
    {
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
        const auto newest = std::find_if(m_pending.rbegin(), m_pending.rend(),
                                         [&](const Job &pending) { return samePlace(pending, job); });
        if (newest != m_pending.rend()) {
            job.mayGiveWay = true;
            if (newest->mayGiveWay) {
                m_pending.erase(std::next(newest).base());
                ++m_superseded;
            }
        }
        m_pending.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ConfigStoreWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_pending.empty() && !m_busy; });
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

void ConfigStoreWriter::run()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        for (;;) {
            std::deque<Job> batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
                if (m_pending.empty())
                    break;
                batch.swap(m_pending);
                m_busy = true;
            }
            writeBatch(batch);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
            }
            m_idle.notify_all();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void ConfigStoreWriter::writeBatch(std::deque<Job> &batch)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto failAll = [&](const QString &why) {
        for (const Job &job : batch) {
            const QString text = QStringLiteral("Configuration database '%1': %2 not stored: %3")
                                     .arg(m_path, describe(job), why);
            qCritical().noquote() << text;
            if (m_failed)
                m_failed(text);
        }
    };
    if (!db.isOpen()) {
        failAll(db.lastError().text());
        return;
    }
    // Read before the transaction, which then only writes.
    std::vector<std::pair<ConfigStore::Location, QString>> places;
    for (const Job &job : batch)
        if (job.table == Job::Table::Configs)
            places.emplace_back(job.at, job.name);
    m_encoder.prepare(db, places);
    if (!db.transaction()) {
        failAll(db.lastError().text());
        return;
    }
    QSqlQuery configs(db);
    configs.prepare(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, "
                                   "document, delta_base, delta_step) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery calibrations(db);
    calibrations.prepare(QStringLiteral("INSERT INTO calibrations (program_kind, site, instance, config_key, "
                                        "saved_at, record) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Job &job : batch) {
        const bool config = job.table == Job::Table::Configs;
        QSqlQuery &q = config ? configs : calibrations;
        q.addBindValue(static_cast<qint32>(job.at.kind));
        q.addBindValue(job.at.site);
        q.addBindValue(job.at.instance);
        if (config)
            q.addBindValue(job.name);
        q.addBindValue(job.key);
        q.addBindValue(job.savedAt);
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
            failAll(why);
            return;
        }
        if (config)
            m_encoder.inserted(job.at, job.name, q.lastInsertId().toLongLong(), encoded, text);
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        failAll(why);
    } else {
        m_encoder.committed();
    }
}
