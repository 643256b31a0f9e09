#include "ConfigStore.h"

#include "ConfigStoreWriter.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ConfigNameCheck.h>

#include <lib-common/Globals.h>

#include <QAtomicInteger>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <limits>

namespace {

// 1: documents as text; 2: documents zlib-compressed (text of version 1 still read).
constexpr int schemaVersion = 2;
constexpr int zlibLevel = 1;
const char *const busyTimeout = "QSQLITE_BUSY_TIMEOUT=5000";
// How often opening says that it still waits for a busy file.
constexpr qint64 busyNoticeMs = 4000;

// SQLite's text for SQLITE_BUSY (and SQLITE_LOCKED): another connection holds the file.
bool isBusyError(const QString &problem)
{
    return problem.contains(QLatin1String("database is locked")) || problem.contains(QLatin1String("database table is locked"));
}

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("qem-daq-store-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Binds the location as the first three parameters.
void bindLocation(QSqlQuery &q, const ConfigStore::Location &at)
{
    q.addBindValue(static_cast<qint32>(at.kind));
    q.addBindValue(at.site);
    q.addBindValue(at.instance);
}

bool execLogged(QSqlQuery &q, const char *what)
{
    if (q.exec())
        return true;
    qWarning().noquote() << QStringLiteral("Configuration database: %1 failed: %2")
                                .arg(QLatin1String(what), q.lastError().text());
    return false;
}

ConfigStore::Stored storedFrom(const QSqlQuery &q)
{
    ConfigStore::Stored s;
    s.id = q.value(0).toLongLong();
    s.key = q.value(1).toInt();
    s.savedAt = timeFromText(q.value(2).toString());
    s.text = QString::fromUtf8(ConfigStore::documentText(q.value(3)));
    return s;
}

} // namespace

ConfigStore::ConfigStore() : m_connection(newConnectionName()) {}

ConfigStore::~ConfigStore()
{
    close();
}

void ConfigStore::setWriteFailureHandler(std::function<void(const QString &)> handler)
{
    m_writeFailed = std::move(handler);
}

void ConfigStore::reportWriteFailure(const QString &text) const
{
    if (text.isEmpty())
        qInfo().noquote() << QStringLiteral("Configuration database '%1': the versions held back are stored").arg(m_path);
    else
        qCritical().noquote() << text;
    if (m_writeFailed)
        m_writeFailed(text);
}

void ConfigStore::flush() const
{
    if (m_persistent)
        ConfigStoreWriter::flushAll(m_path);
}

bool ConfigStore::finishWrites(int timeoutMs) const
{
    if (!m_persistent || !m_writer)
        return true;
    return ConfigStoreWriter::finishAll(m_path, ConfigStoreWriter::Clock::now() + std::chrono::milliseconds(timeoutMs));
}

quint64 ConfigStore::supersededVersions() const
{
    return m_writer ? m_writer->supersededCount() : 0;
}

QByteArray ConfigStore::compressDocument(const QByteArray &text)
{
    return qCompress(text, zlibLevel);
}

QByteArray ConfigStore::documentText(const QVariant &stored)
{
    // Version 1 stores hold text; compressed documents are blobs.
    if (stored.userType() == QMetaType::QByteArray)
        return qUncompress(stored.toByteArray());
    return stored.toString().toUtf8();
}

std::optional<ConfigStore::Location> ConfigStore::currentLocation(QString *error)
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    const Globals &globals = Globals::instance();
    ProgramIndex index(options.siteName.isEmpty() ? globals.programIndex.siteName : options.siteName,
                       options.instanceName.isEmpty() ? globals.programIndex.instanceName : options.instanceName);
    index.unify();
    for (const auto &[what, name] : {std::pair{QStringLiteral("site"), index.siteName},
                                     std::pair{QStringLiteral("instance"), index.instanceName}}) {
        const QString problem = configNameError(name);
        if (!problem.isEmpty()) {
            if (error)
                *error = QStringLiteral("invalid %1 name '%2': %3").arg(what, printableName(name), problem);
            return std::nullopt;
        }
    }
    return Location{globals.daqModule, index.siteName, index.instanceName};
}

QString ConfigStore::configuredPath()
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    if (!options.dbPath.isEmpty())
        return options.dbPath;
    return defaultPath(options.simulated());
}

QString ConfigStore::defaultPath(bool simulated)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(simulated ? QStringLiteral("qem-daq/qem-daq-sim.sqlite")
                                         : QStringLiteral("qem-daq/qem-daq.sqlite"));
}

QSqlDatabase ConfigStore::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

void ConfigStore::close()
{
    m_writer.reset(); // writes what is pending
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString ConfigStore::openFileWaiting(const QString &path, bool readOnly)
{
    QElapsedTimer waiting;
    waiting.start();
    qint64 saidAt = -busyNoticeMs;
    for (;;) {
        const QString problem = openFile(path, readOnly);
        if (!isBusyError(problem))
            return problem;
        close();
        // Held by another process: not damaged. Each try already waited the busy time-out.
        if (waiting.elapsed() - saidAt >= busyNoticeMs) {
            saidAt = waiting.elapsed();
            qWarning().noquote() << QStringLiteral("Configuration database '%1' is busy (another process holds it): "
                                                   "waiting for it (%2 s so far)")
                                        .arg(path)
                                        .arg(saidAt / 1000);
        }
        QThread::msleep(200);
    }
}

bool ConfigStore::open(const QString &path)
{
    close();
    m_path = path;
    m_readOnly = false;
    m_readOnlyReason.clear();
    QString problem = path.isEmpty() ? QStringLiteral("no data location for the default store")
                                     : openFileWaiting(path, false);
    if (problem.isEmpty()) {
        m_persistent = true;
        m_writer = std::make_unique<ConfigStoreWriter>(path, [this](const QString &text) { reportWriteFailure(text); });
        return true;
    }
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // Perhaps only writing fails: the stored configurations are still worth reading.
        const QString writeProblem = problem;
        close();
        if (openFileWaiting(path, true).isEmpty()) {
            m_persistent = true;
            m_readOnly = true;
            m_readOnlyReason = writeProblem;
            qWarning().noquote() << QStringLiteral("Configuration database '%1' is read-only (%2): configurations "
                                                   "load, but changes are not kept.")
                                        .arg(path, writeProblem);
            return true;
        }
        close();
    }
    qCritical().noquote() << QStringLiteral("Configuration database '%1' cannot be used: %2. Starting with an "
                                            "in-memory store; the file is left as it is.")
                                 .arg(path, problem);
    openInMemory();
    return false;
}

QString ConfigStore::openReadOnly(const QString &path)
{
    close();
    m_path = path;
    m_persistent = false;
    m_readOnly = true;
    m_readOnlyReason = QStringLiteral("opened for reading");
    const QString problem = openFile(path, true);
    if (problem.isEmpty())
        m_persistent = true;
    else
        close();
    return problem;
}

void ConfigStore::openInMemory()
{
    close();
    m_persistent = false;
    m_readOnly = false;
    m_readOnlyReason.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        qCritical().noquote() << QStringLiteral("In-memory configuration store cannot be opened: %1")
                                     .arg(db.lastError().text());
        return;
    }
    const QString problem = createSchema();
    if (!problem.isEmpty())
        qCritical().noquote() << QStringLiteral("In-memory configuration store: %1").arg(problem);
}

QString ConfigStore::openFile(const QString &path, bool readOnly)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isFile())
            return QStringLiteral("not a regular file");
        if (!info.isReadable())
            return QStringLiteral("the file cannot be read");
        if (!readOnly && !info.isWritable())
            return QStringLiteral("the file cannot be written");
    } else if (readOnly) {
        return QStringLiteral("no such file");
    } else if (!QDir().mkpath(info.absolutePath())) {
        return QStringLiteral("its directory cannot be created");
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;%1").arg(QLatin1String(busyTimeout))
                                  : QString::fromLatin1(busyTimeout));
    if (!db.open())
        return db.lastError().text();

    return checkSchema(readOnly);
}

QString ConfigStore::checkSchema(bool readOnly)
{
    QSqlDatabase db = database();
    // The first statement only reads: a file that is not a database fails here, unchanged.
    QSet<QString> tables;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            return q.lastError().text();
        while (q.next())
            tables.insert(q.value(0).toString());
    }
    if (tables.isEmpty())
        return readOnly ? QString() : createSchema();
    if (!tables.contains(QStringLiteral("qem_meta")))
        return QStringLiteral("the file is not a configuration database of this system");
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT value FROM qem_meta WHERE key = ?"));
        q.addBindValue(QStringLiteral("schema"));
        if (!q.exec())
            return q.lastError().text();
        if (!q.next())
            return QStringLiteral("the file has no schema version");
        bool number = false;
        const int version = q.value(0).toInt(&number);
        if (!number || version < 1 || version > schemaVersion)
            return QStringLiteral("schema version %1 is not supported (this program reads 1 to %2)")
                .arg(printableName(q.value(0).toString()), QString::number(schemaVersion));
    }
    return readOnly ? QString() : createSchema();
}

QString ConfigStore::createSchema()
{
    QSqlDatabase db = database();
    const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        // Also the opening's real write: a file (or folder) that cannot be written fails here.
        QStringLiteral("INSERT OR REPLACE INTO qem_meta (key, value) VALUES ('schema', '%1')").arg(schemaVersion),
        QStringLiteral("CREATE TABLE IF NOT EXISTS configs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT NULL, "
                       "name TEXT NOT NULL, config_key INTEGER NOT NULL, saved_at TEXT NOT NULL, "
                       "document TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS configs_lookup ON configs (program_kind, site, instance, name, id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS selections (program_kind INTEGER NOT NULL, site TEXT NOT NULL, "
                       "instance TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (program_kind, site, instance))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT NULL, "
                       "config_key INTEGER NOT NULL, saved_at TEXT NOT NULL, record TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS calibrations_lookup ON calibrations (program_kind, site, instance, id)"),
    };
    if (!db.transaction())
        return db.lastError().text();
    for (const QString &statement : statements) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            const QString error = q.lastError().text();
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return db.lastError().text();
    return QString();
}

std::optional<ConfigStore::Stored> ConfigStore::latestConfig(const Location &at, const QString &name,
                                                             qint64 beforeId) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id, config_key, saved_at, document FROM configs WHERE program_kind = ? AND "
                             "site = ? AND instance = ? AND name = ? AND id < ? ORDER BY id DESC LIMIT 1"));
    bindLocation(q, at);
    q.addBindValue(name);
    q.addBindValue(beforeId < 0 ? std::numeric_limits<qint64>::max() : beforeId);
    if (!execLogged(q, "reading a configuration") || !q.next())
        return std::nullopt;
    return storedFrom(q);
}

QList<ConfigStore::Stored> ConfigStore::configVersions(const Location &at, const QString &name) const
{
    flush();
    QList<Stored> result;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id, config_key, saved_at, document FROM configs WHERE program_kind = ? AND "
                             "site = ? AND instance = ? AND name = ? ORDER BY id"));
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "listing versions"))
        return result;
    while (q.next())
        result.append(storedFrom(q));
    return result;
}

bool ConfigStore::insertNow(bool config, const Location &at, const QString &name, ConfigKey key,
                            const QByteArray &text)
{
    flush();
    QSqlQuery q(database());
    if (config)
        q.prepare(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, "
                                 "document) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    else
        q.prepare(QStringLiteral("INSERT INTO calibrations (program_kind, site, instance, config_key, saved_at, "
                                 "record) VALUES (?, ?, ?, ?, ?, ?)"));
    bindLocation(q, at);
    if (config)
        q.addBindValue(name);
    q.addBindValue(key);
    q.addBindValue(timeText(QDateTime::currentDateTimeUtc()));
    q.addBindValue(compressDocument(text));
    if (q.exec())
        return true;
    reportWriteFailure(QStringLiteral("Configuration database '%1': %2 not stored: %3")
                           .arg(m_path,
                                config ? QStringLiteral("configuration '%1' (key %2)").arg(name).arg(key)
                                       : QStringLiteral("calibration record (key %1)").arg(key),
                                q.lastError().text()));
    return false;
}

bool ConfigStore::insertConfig(const Location &at, const QString &name, ConfigKey key, const QByteArray &text)
{
    return insertNow(true, at, name, key, text);
}

void ConfigStore::queueConfig(const Location &at, const QString &name, ConfigKey key, std::function<QByteArray()> text)
{
    if (!m_writer) {
        insertNow(true, at, name, key, text());
        return;
    }
    m_writer->enqueue({ConfigStoreWriter::Job::Table::Configs, at, name, key,
                       timeText(QDateTime::currentDateTimeUtc()), std::move(text)});
}

void ConfigStore::queueCalibration(const Location &at, ConfigKey key, std::function<QByteArray()> text)
{
    if (!m_writer) {
        insertNow(false, at, QString(), key, text());
        return;
    }
    m_writer->enqueue({ConfigStoreWriter::Job::Table::Calibrations, at, QString(), key,
                       timeText(QDateTime::currentDateTimeUtc()), std::move(text)});
}

QStringList ConfigStore::configNames(const Location &at) const
{
    flush();
    QStringList names;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT DISTINCT name FROM configs WHERE program_kind = ? AND site = ? AND "
                             "instance = ? ORDER BY name"));
    bindLocation(q, at);
    if (!execLogged(q, "listing configurations"))
        return names;
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

int ConfigStore::removeConfig(const Location &at, const QString &name)
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND name = ?"));
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "deleting a configuration"))
        return -1;
    return q.numRowsAffected();
}

std::optional<QString> ConfigStore::selection(const Location &at) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT name FROM selections WHERE program_kind = ? AND site = ? AND instance = ?"));
    bindLocation(q, at);
    if (!execLogged(q, "reading the selection") || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool ConfigStore::setSelection(const Location &at, const QString &name)
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO selections (program_kind, site, instance, name) "
                             "VALUES (?, ?, ?, ?)"));
    bindLocation(q, at);
    q.addBindValue(name);
    return execLogged(q, "storing the selection");
}

std::optional<ConfigStore::Stored> ConfigStore::latestCalibration(const Location &at, qint64 beforeId) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT id, config_key, saved_at, record FROM calibrations WHERE program_kind = ? "
                             "AND site = ? AND instance = ? AND id < ? ORDER BY id DESC LIMIT 1"));
    bindLocation(q, at);
    q.addBindValue(beforeId < 0 ? std::numeric_limits<qint64>::max() : beforeId);
    if (!execLogged(q, "reading a calibration record") || !q.next())
        return std::nullopt;
    return storedFrom(q);
}


QList<ConfigStore::Summary> ConfigStore::summary() const
{
    flush();
    QList<Summary> result;
    QSqlDatabase db = database();
    {
        QSqlQuery q(db);
        // With MAX() SQLite takes the other bare columns from the row holding the maximum: the
        // latest version of each name.
        q.prepare(QStringLiteral(
            "SELECT c.program_kind, c.site, c.instance, c.name, COUNT(*), c.config_key, c.saved_at, MAX(c.id), "
            "EXISTS (SELECT 1 FROM selections s WHERE s.program_kind = c.program_kind AND s.site = c.site AND "
            "s.instance = c.instance AND s.name = c.name) "
            "FROM configs c GROUP BY c.program_kind, c.site, c.instance, c.name "
            "ORDER BY c.program_kind, c.site, c.instance, c.name"));
        if (execLogged(q, "listing the store")) {
            while (q.next()) {
                Summary s;
                s.kind = q.value(0).toInt();
                s.site = q.value(1).toString();
                s.instance = q.value(2).toString();
                s.name = q.value(3).toString();
                s.versions = q.value(4).toInt();
                s.lastKey = q.value(5).toInt();
                s.lastSaved = timeFromText(q.value(6).toString());
                s.selected = q.value(8).toBool();
                result.append(s);
            }
        }
    }
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT program_kind, site, instance, COUNT(*), config_key, saved_at, MAX(id) "
                                 "FROM calibrations GROUP BY program_kind, site, instance "
                                 "ORDER BY program_kind, site, instance"));
        if (execLogged(q, "listing calibration records")) {
            while (q.next()) {
                Summary s;
                s.kind = q.value(0).toInt();
                s.site = q.value(1).toString();
                s.instance = q.value(2).toString();
                s.calibration = true;
                s.versions = q.value(3).toInt();
                s.lastKey = q.value(4).toInt();
                s.lastSaved = timeFromText(q.value(5).toString());
                result.append(s);
            }
        }
    }
    return result;
}
