/*
 * Keeps configurations, selections and calibration records as rows of an SQLite file, or of an
 * in-memory database when the file cannot be used. open() tries the file for writing, then for
 * reading, then falls back to memory. Queued versions go through ConfigStoreWriter, and the
 * reading methods call flush() first so that they see them. A configuration may be stored as a
 * change to an earlier row, and recoverText() rebuilds its text along the chain of bases. Damage
 * found by one store is passed through liveStores() to the writable stores of the same file, which
 * reopen it read-only.
 */
#include "ConfigStore.h"

#include "ConfigStoreWriter.h"
#include "FileLockHolders.h"
#include "StoredDocumentCodec.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/options/ConfigNameCheck.h>
#include <qem-daq/options/SimulateOption.h>

#include <lib-common/Globals.h>

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// 1: documents as text; 2: documents zlib-compressed; 3: configuration versions as zstd frames,
// whole or as a change to an earlier version (delta_base, delta_step). Rows of 1 and 2 read as
// they are.
constexpr int schemaVersion = 3;
// The fastest zlib level. compressDocument() uses it, and through it insertNow() for calibration
// records.
constexpr int zlibLevel = 1;
constexpr int busyTimeoutMs = 5000;
// While opening waits for a busy file: each try waits this long, then a quit is looked for.
constexpr int busyTryMs = 100;
// The pause between two tries. With a try of 100 ms before it, a busy file is tried about every
// 300 ms.
constexpr int busyRetryMs = 200;
// How often opening says that it still waits for a busy file.
constexpr qint64 busyNoticeMs = 5000;

// What a wait for a busy file sleeps in; true ends the wait (set by the application).
ConfigStore::BusyWait busyWait = nullptr;
// open() compares problems with this text to tell a quit from a fault of the file, so it must stay
// different from whatever openFile() can return.
const QString quitWhileWaiting = QStringLiteral("the program was asked to quit while waiting for it");

// SQLite's text for SQLITE_BUSY (and SQLITE_LOCKED): another connection holds the file.
bool isBusyError(const QString &problem)
{
    // QSqlError::text() joins the driver's and the database's text, hence a search instead of a
    // comparison. A problem that does not match ends the wait in openFileWaiting() as a real
    // failure.
    return problem.contains(QLatin1String("database is locked")) || problem.contains(QLatin1String("database table is locked"));
}

using Form = StoredDocumentCodec::Form;

// Every store alive in the process, so that damage one of them finds stops the others' writes.
// Recursive: a store told of the damage is switched while the finder holds it.
std::recursive_mutex storesLock;
// The set is built on first use. Callers hold storesLock for as long as they read or change it.
std::set<ConfigStore *> &liveStores()
{
    static std::set<ConfigStore *> stores;
    return stores;
}

// Qt keeps its database connections in one process-wide table by name, so two stores must not
// share one. The counter returns its old value, which makes the first name end in 1.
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
    // A text without a zone suffix parses as local time. setTimeSpec() relabels it as UTC without
    // shifting the clock reading.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Binds the location as the first three parameters.
void bindLocation(QSqlQuery &q, const ConfigStore::Location &at)
{
    // Values are bound in the order of the calls. A statement with a placeholder ahead of the
    // location, such as the id in rowById(), has to bind that one before calling this.
    q.addBindValue(static_cast<qint32>(at.kind));
    q.addBindValue(at.site);
    q.addBindValue(at.instance);
}

// On failure the query keeps its error, so a caller can still pass q.lastError() on after the
// warning is logged.
bool execLogged(QSqlQuery &q, const char *what)
{
    if (q.exec())
        return true;
    qWarning().noquote() << QStringLiteral("Configuration database: %1 failed: %2")
                                .arg(QLatin1String(what), q.lastError().text());
    return false;
}

// The columns a stored row is read by: the value's type and its bytes as they are, so that no
// text is decoded (and no invalid UTF-8 replaced) before the strict reader sees it.
QString rowColumns(const char *value, bool changeColumns)
{
    // rowFrom() reads these by position: 0 id, 1 key, 2 time, 3 type, 4 bytes, 5 delta_base, 6
    // delta_step. The two NULLs keep the positions for a table without change columns, so new
    // columns belong at the end.
    return QStringLiteral("id, config_key, saved_at, typeof(%1), CAST(%1 AS BLOB), %2")
        .arg(QLatin1String(value), changeColumns ? QStringLiteral("delta_base, delta_step")
                                                 : QStringLiteral("NULL, NULL"));
}

// A row as it was read, before decoding. The text or the problem in `version` is filled in later
// by recoverText() or calibrationFrom(), and baseId counts only for Form::Change.
struct Row
{
    ConfigStore::Stored version;
    Form form = Form::Text;
    QByteArray stored;
    qint64 baseId = -1;
};

Row rowFrom(const QSqlQuery &q)
{
    Row row;
    row.version.id = q.value(0).toLongLong();
    row.version.key = q.value(1).toInt();
    row.version.savedAt = timeFromText(q.value(2).toString());
    row.stored = q.value(4).toByteArray();
    // The step tells the schemas apart, not the base: a whole row of schema 3 also has a NULL
    // base, but its step is 0, as insertNow() writes it.
    if (q.value(6).isNull()) {
        // An older store's form: its text, or (schema 2) a zlib stream.
        row.form = q.value(3).toString() == QLatin1String("blob") ? Form::Zlib : Form::Text;
    } else {
        row.version.changeStep = q.value(6).toInt();
        row.form = q.value(5).isNull() ? Form::Whole : Form::Change;
        // A NULL base becomes 0 here, which does no harm because a whole row's baseId is not
        // followed.
        row.baseId = q.value(5).toLongLong();
    }
    return row;
}

// The row `id` of the same name; empty when there is none, or (with SQLite's error in `error`)
// when it cannot be read.
std::optional<Row> rowById(const QSqlDatabase &db, const ConfigStore::Location &at, const QString &name, qint64 id,
                           QString *error, bool changeColumns = true)
{
    // The location and name are matched along with the id, so a wrong base id cannot lead into
    // another configuration's row. `error` is written without a check and must not be null.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM configs WHERE id = ? AND program_kind = ? AND site = ? AND "
                             "instance = ? AND name = ?")
                  .arg(rowColumns("document", changeColumns)));
    q.addBindValue(id);
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "reading a configuration")) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return rowFrom(q);
}

// Recovers the row's text, from the bases a change was made against; `known` holds texts already
// recovered (by id), which end the walk early. Only the text read is checked: when it fails, the
// walk is made again with every text on the way checked, to name the row that caused it.
void recoverText(const QSqlDatabase &db, const ConfigStore::Location &at, const QString &name, Row &row,
                 const std::map<qint64, QByteArray> &known = {})
{
    // Holds the bases from the nearest to the oldest. For row 12 made against 11, and 11 against
    // the whole row 10, it ends as 11, 10.
    std::vector<Row> chain;
    QByteArray start;
    for (const Row *step = &row; step->form == Form::Change;) {
        const qint64 baseId = step->baseId;
        // Ids must fall with each step, so the walk ends even when damaged rows point at each
        // other.
        if (baseId >= step->version.id || baseId < 0) {
            row.version.problem = QStringLiteral("its base (id %1) is not an earlier version").arg(baseId);
            return;
        }
        // With the text of 11 known, row 12 needs no query at all: the chain stays empty and
        // `start` is the base.
        if (const auto found = known.find(baseId); found != known.end()) {
            start = found->second;
            break;
        }
        QString readError;
        // The change columns can be asked for without a check, since a row gets Form::Change only
        // where they exist.
        std::optional<Row> base = rowById(db, at, name, baseId, &readError);
        if (!base) {
            row.version.problem = readError.isEmpty()
                ? QStringLiteral("its base version (id %1) is missing").arg(baseId)
                : QStringLiteral("its base version (id %1) cannot be read: %2").arg(baseId).arg(readError);
            return;
        }
        chain.push_back(std::move(*base));
        // push_back() may have moved the earlier elements, so the pointer is taken anew from the
        // back.
        step = &chain.back();
    }
    using Check = StoredDocumentCodec::Check;
    // Decodes the whole chain into the row's text, or sets the row's problem and returns false.
    // For the chain 11, 10 it decodes 10, then 11 on top of it, then the row itself.
    const auto rebuild = [&](Check check) {
        QByteArray text = start;
        QString why;
        // Oldest first: each text is the base of the one after it.
        for (auto base = chain.rbegin(); base != chain.rend(); ++base) {
            std::optional<QByteArray> decoded = StoredDocumentCodec::decode(base->form, base->stored, text, &why, check);
            if (!decoded) {
                row.version.problem = QStringLiteral("its base version (key %1, id %2) cannot be read: %3")
                                          .arg(base->version.key)
                                          .arg(base->version.id)
                                          .arg(why);
                return false;
            }
            text = std::move(*decoded);
        }
        std::optional<QByteArray> decoded = StoredDocumentCodec::decode(row.form, row.stored, text, &why);
        if (!decoded) {
            row.version.problem = why;
            return false;
        }
        row.version.text = std::move(*decoded);
        return true;
    };
    // Without a chain there is no base to blame, so the problem of the first pass stands.
    if (rebuild(Check::Skip) || chain.empty())
        return;
    // The first pass blamed the row that was asked for. The second pass fails at the first base
    // that does not pass its own check and names that one by key and id.
    row.version.problem.clear();
    rebuild(Check::Verify);
}

ConfigStore::Stored calibrationFrom(const QSqlQuery &q)
{
    Row row = rowFrom(q);
    QString why;
    // Calibration records are stored whole, so the base passed is empty.
    if (const std::optional<QByteArray> text = StoredDocumentCodec::decode(row.form, row.stored, QByteArray(), &why))
        row.version.text = *text;
    else
        row.version.problem = why;
    return row.version;
}

} // namespace

ConfigStore::ConfigStore() : m_connection(newConnectionName())
{
    // The store is registered before it has a path. Until open() makes it persistent,
    // markDamaged() passes over it.
    std::lock_guard<std::recursive_mutex> lock(storesLock);
    liveStores().insert(this);
}

ConfigStore::~ConfigStore()
{
    {
        // Leaving the set first means that another store's markDamaged() can no longer switch this
        // one while it closes. The lock is given up before close(), which still writes what is
        // pending.
        std::lock_guard<std::recursive_mutex> lock(storesLock);
        liveStores().erase(this);
    }
    close();
}

void ConfigStore::setDamageHandler(std::function<void()> handler)
{
    // Called when another store of the process finds the damage, not when this one does: its owner
    // learns that from open() or by calling useDamaged().
    m_damageFound = std::move(handler);
}

void ConfigStore::markDamaged(const QString &damage)
{
    // Before a file was opened for writing m_file is not valid, so the identity is then taken from
    // whatever lies at the path now.
    StoreFileFollower::markDamaged(m_path, m_file.isValid() ? m_file : StoreFileFollower::identityOf(m_path), damage);
    std::lock_guard<std::recursive_mutex> lock(storesLock);
    // The stores to tell are gathered before the first is switched, so the loop over liveStores()
    // is over when their handlers run. Stores that are in memory or read-only are left out, since
    // they write nothing to the file.
    std::vector<ConfigStore *> told;
    for (ConfigStore *store : liveStores())
        if (store != this && store->m_persistent && !store->m_readOnly
            && !StoreFileFollower::damageOf(store->m_path, store->m_file).isEmpty())
            told.push_back(store);
    for (ConfigStore *store : told) {
        store->switchToDamaged(damage);
        if (store->m_damageFound)
            store->m_damageFound();
    }
}

void ConfigStore::setWriteFailureHandler(std::function<void(const QString &)> handler)
{
    m_writeFailed = std::move(handler);
}

// An empty text means recovery: it is logged as information and still passed to the handler, which
// can then withdraw its warning.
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
    if (!m_persistent)
        return;
    // Goes by path and not by this store's writer. followFile() then moves the connection if the
    // file at the path was replaced, so that the next read does not go to the old one.
    ConfigStoreWriter::flushAll(m_path);
    followFile();
}

bool ConfigStore::finishWrites(int timeoutMs) const
{
    // A store without a writer has nothing pending, which counts as written.
    if (!m_persistent || !m_writer)
        return true;
    // The deadline is fixed once, as a point in time, so the time-out covers the whole wait and
    // not each version.
    const bool written =
        ConfigStoreWriter::finishAll(m_path, ConfigStoreWriter::Clock::now() + std::chrono::milliseconds(timeoutMs));
    followFile(); // a file made in place of a deleted one gets the selection
    return written;
}

// Returns an empty text when the connection is on the file that writes belong to, else the reason
// why nothing may be written through it. In-memory and read-only stores have nothing to follow.
QString ConfigStore::followFile() const
{
    if (!m_persistent || m_readOnly || !m_file.isValid())
        return QString();
    const StoreFileFollower::Followed followed = StoreFileFollower::follow(m_path, m_file);
    if (followed.found == StoreFileFollower::Found::Foreign || followed.found == StoreFileFollower::Found::Damaged)
        return followed.problem;
    // m_file is the file the store belongs to, m_connected the one its connection has open. They
    // part when the file at the path is replaced.
    if (m_connected != m_file)
        reconnect();
    // Still different after reconnect(): the reopening failed or met yet another file. The caller
    // gives up this write, and the next call tries again.
    return m_connected == m_file ? QString() : QStringLiteral("the file at the path changed while it was opened");
}

void ConfigStore::reconnect() const
{
    QSqlDatabase db = database();
    db.close();
    // On failure m_connected keeps its old value, so followFile() still sees the mismatch and
    // reports it.
    if (!db.open()) {
        qCritical().noquote() << QStringLiteral("Configuration database '%1' cannot be opened again: %2")
                                     .arg(m_path, db.lastError().text());
        return;
    }
    m_connected = StoreFileFollower::identityOf(m_path);
    // The connection options still carry the short time-out of the opening tries, 100 ms, and take
    // effect again when it is reopened. Without this line, statements would give up after that
    // time.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs));
    // Not the expected file, so nothing is written into it.
    if (m_connected != m_file)
        return;
    // The selection is the store's, not a version: the new file gets it at once.
    for (const auto &[at, name] : m_selections) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO selections (program_kind, site, instance, name) "
                                 "VALUES (?, ?, ?, ?)"));
        bindLocation(q, at);
        q.addBindValue(name);
        execLogged(q, "storing the selection");
    }
}

quint64 ConfigStore::supersededVersions() const
{
    return m_writer ? m_writer->supersededCount() : 0;
}

QByteArray ConfigStore::compressDocument(const QByteArray &text)
{
    // qCompress() puts the uncompressed length in four bytes ahead of the zlib stream, so the
    // result is read back with qUncompress() and not as a bare stream.
    return qCompress(text, zlibLevel);
}

std::optional<ConfigStore::Location> ConfigStore::currentLocation(QString *error)
{
    const FrameworkOptions &options = FrameworkOptions::instance();
    const Globals &globals = Globals::instance();
    // Site and instance are chosen separately: a site given as an option goes together with the
    // instance from Globals when no instance was given.
    ProgramIndex index(options.siteName.isEmpty() ? globals.programIndex.siteName : options.siteName,
                       options.instanceName.isEmpty() ? globals.programIndex.instanceName : options.instanceName);
    // Done before the check, so that the names checked are those used as keys in the tables.
    index.unify();
    // The site is checked first, so when both names are invalid the error tells of the site alone.
    // `error` may be null.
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
    // A path given explicitly wins, in a simulation too.
    const FrameworkOptions &options = FrameworkOptions::instance();
    if (!options.dbPath.isEmpty())
        return options.dbPath;
    return defaultPath(options.simulate);
}

QString ConfigStore::simulationFileName(const QString &simulate)
{
    // The count keeps its number; a list is named by its boards, whatever order it gives them in.
    constexpr DeviceId anyKind = 0xFF;
    bool isCount = false;
    // Surrounding blanks and leading zeros drop out: both "3" and " 03 " give
    // qem-daq-sim-3.sqlite.
    const int count = simulate.trimmed().toInt(&isCount, 10);
    QString set = QString::number(count);
    if (!isCount) {
        // A text that does not parse gives an empty list and thus an empty `set`, which sends it
        // to the hash of the raw text below.
        QList<DeviceIndex> boards = parseSimulateOption(simulate, anyKind, nullptr).value_or(QList<DeviceIndex>());
        std::sort(boards.begin(), boards.end());
        QStringList names;
        // Both numbers are written in hexadecimal: device id 18 with serial 26 becomes 12-1a.
        for (const DeviceIndex &index : boards)
            names << QStringLiteral("%1-%2").arg(index.deviceId, 0, 16).arg(index.serial, 0, 16);
        set = names.join(QLatin1Char('_'));
    }
    constexpr int longestSet = 48;
    // Up to 48 characters stay readable. A longer list becomes "list-" and 12 hexadecimal digits
    // of its SHA-1, taken from the sorted names, so the same boards lead to the same file in any
    // order.
    if (set.isEmpty() || set.size() > longestSet)
        set = QStringLiteral("list-")
            + QString::fromLatin1(QCryptographicHash::hash(set.isEmpty() ? simulate.toUtf8() : set.toUtf8(),
                                                           QCryptographicHash::Sha1)
                                      .toHex()
                                      .left(12));
    return QStringLiteral("qem-daq-sim-%1.sqlite").arg(set);
}

QString ConfigStore::defaultPath(const QString &simulate)
{
    // The generic location does not depend on the application's name, so programs of different
    // kinds share one file and are kept apart by the location columns of the tables.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // open() turns the empty path into the message that there is no data location.
    if (base.isEmpty())
        return QString();
    return QDir(base).filePath(QStringLiteral("qem-daq/")
                               + (simulate.isEmpty() ? QStringLiteral("qem-daq.sqlite") : simulationFileName(simulate)));
}

QSqlDatabase ConfigStore::database() const
{
    // The second argument stops Qt from opening a closed connection by itself. Queries on such a
    // handle fail instead.
    return QSqlDatabase::database(m_connection, false);
}

void ConfigStore::close()
{
    m_writer.reset(); // writes what is pending
    // Also reached before the first opening and on a second close, when no connection of this name
    // exists.
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The inner block ends the handle's life before removeDatabase(), which must not run while
        // a handle to the connection is in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// One function serves all stores of the process. It gets the milliseconds to sleep, and 0 asks for
// a quit without sleeping.
void ConfigStore::setBusyWait(BusyWait wait)
{
    busyWait = wait;
}

// Returns an empty text once open, quitWhileWaiting after a quit, else the problem. The wait has
// no upper limit: it lasts for as long as the file is busy and no quit comes.
QString ConfigStore::openFileWaiting(const QString &path, bool readOnly)
{
    QElapsedTimer waiting;
    waiting.start();
    // At the first failed try the time passed less -5000 already reaches 5000, so the first
    // warning comes at once and the next about 5 s later.
    qint64 saidAt = -busyNoticeMs; // the first notice at once
    for (;;) {
        // Short tries, so that a quit is taken within a fraction of a second.
        const QString problem = openFile(path, readOnly, busyTryMs);
        if (problem.isEmpty()) {
            // Open: from now on a statement waits out another process's short hold.
            QSqlQuery q(database());
            if (!q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs)))
                qWarning().noquote() << QStringLiteral("Configuration database '%1': the busy time-out is not set: %2")
                                            .arg(path, q.lastError().text());
            return problem;
        }
        // Waiting would not help here. The connection stays registered, and each caller closes it
        // or replaces it with the in-memory one.
        if (!isBusyError(problem))
            return problem;
        // The failed try left its connection registered. It has to go before the next try adds one
        // under the same name.
        close();
        // A quit that came before ends the wait before it is said.
        bool quit = busyWait && busyWait(0);
        if (!quit) {
            // Held by another process: not damaged.
            if (waiting.elapsed() - saidAt >= busyNoticeMs) {
                saidAt = waiting.elapsed();
                const QString holders = FileLockHolders::describe(path);
                qWarning().noquote() << QStringLiteral("Configuration database '%1' is busy (another process holds it): "
                                                       "waiting for it (%2 s so far)%3; Ctrl+C or SIGTERM ends the "
                                                       "wait and the program")
                                            .arg(path)
                                            .arg(saidAt / 1000)
                                            .arg(holders.isEmpty() ? QString() : QStringLiteral("; held by ") + holders);
            }
            if (busyWait)
                quit = busyWait(busyRetryMs);
            else
                QThread::msleep(busyRetryMs);
        }
        if (!quit)
            continue;
        // Every store of the program waits for the same file: the quit is said once for it.
        static QSet<QString> quitSaidFor;
        static QMutex quitSaidLock;
        // The set belongs to the process and not to this store, so it needs a lock of its own.
        const QMutexLocker locked(&quitSaidLock);
        if (!quitSaidFor.contains(path)) {
            quitSaidFor.insert(path);
            qWarning().noquote() << QStringLiteral("Configuration database '%1' is not opened: %2").arg(path, quitWhileWaiting);
        }
        return quitWhileWaiting;
    }
}

// Returns true when the file is in use, even if only for reading, and false when the store ended
// in memory. Either way the store can be used afterwards.
bool ConfigStore::open(const QString &path)
{
    // Everything kept from a file opened earlier is dropped first, the remembered selections too,
    // so that nothing of it is carried into the new one.
    close();
    m_path = path;
    m_persistent = false;
    m_readOnly = false;
    m_readOnlyReason.clear();
    m_damage.clear();
    m_file = m_connected = StoreFileFollower::Identity();
    m_selections.clear();
    QString problem;
    if (path.isEmpty())
        problem = QStringLiteral("no data location for the default store");
    else if (const QString known = StoreFileFollower::damageOf(path, StoreFileFollower::identityOf(path)); !known.isEmpty())
        m_damage = known; // another store of the process found it: not even the opening's write
    else
        problem = openFileWaiting(path, false);
    // Both must be asked: checkSchema() reports damage through m_damage and returns an empty
    // problem. Damage known beforehand looks the same here and skips the opening for writing.
    if (problem.isEmpty() && !isDamaged()) {
        m_persistent = true;
        // Taken after the opening, which may have just created the file.
        m_file = m_connected = StoreFileFollower::identityOf(path);
        // The callback uses this store. close() destroys the writer before the store is gone, so
        // it cannot be called too late.
        m_writer = std::make_unique<ConfigStoreWriter>(path, m_file,
                                                       [this](const QString &text) { reportWriteFailure(text); });
        return true;
    }
    // A quit is no fault of the file: nothing was read or written, and the program is about to end.
    if (problem == quitWhileWaiting) {
        // The in-memory database keeps later calls working until the program ends. Neither damage
        // nor a failure is recorded for the file.
        openInMemory();
        return false;
    }
    // A missing file or a folder has nothing to read and goes straight to the in-memory store.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        // Perhaps only writing fails, or the file is damaged (and nothing was written): the stored
        // configurations are still worth reading.
        const QString writeProblem = problem;
        close();
        const QString readProblem = openFileWaiting(path, true);
        if (readProblem == quitWhileWaiting) {
            openInMemory();
            return false;
        }
        if (readProblem.isEmpty()) {
            // Persistent and read-only together mean that stored versions can be read while no
            // writer exists. Callers ask isReadOnly() before they queue, as CalConfigDb does.
            m_persistent = true;
            m_readOnly = true;
            if (isDamaged()) {
                m_readOnlyReason = QStringLiteral("the file is damaged (%1)").arg(m_damage);
                reportDamaged();
                // This store holds the file read-only by now. The call is for the others, which
                // may still be writing to it.
                markDamaged(m_damage);
                return true;
            }
            m_readOnlyReason = writeProblem;
            qWarning().noquote() << QStringLiteral("Configuration database '%1' is read-only (%2): configurations "
                                                   "load, but changes are not kept.")
                                        .arg(path, writeProblem);
            return true;
        }
        close();
    }
    // The file could not even be opened for reading, but its damage is still recorded, so that the
    // other stores stop writing to it.
    if (isDamaged())
        markDamaged(m_damage);
    // The problem is empty when damage ended the first attempt, so the damage then gives the
    // reason.
    abandonFile(problem.isEmpty() ? m_damage : problem);
    return false;
}

// Unlike open(), a failure leaves the store closed and does not switch to memory, and the caller
// gets the reason as text. Nothing is written, so an older schema stays as it is.
QString ConfigStore::openReadOnly(const QString &path)
{
    close();
    m_path = path;
    m_persistent = false;
    m_readOnly = true;
    m_readOnlyReason = QStringLiteral("opened for reading");
    // As the start's: a file another process holds is waited for, and a quit ends the wait.
    const QString problem = openFileWaiting(path, true);
    if (problem.isEmpty())
        m_persistent = true;
    else
        close();
    return problem;
}

void ConfigStore::reportDamaged() const
{
    qCritical().noquote() << QStringLiteral("Configuration database '%1' is damaged (%2): the newest configuration that "
                                            "can still be read is loaded; nothing more is written to the file, which is "
                                            "kept as it is for inspection.")
                                 .arg(m_path, m_damage);
}

void ConfigStore::useDamaged(const QString &damage)
{
    // A store in memory has no file to protect, and one already marked as damaged has been
    // switched before.
    if (!m_persistent || isDamaged())
        return;
    // First: what this store's writer still holds is not written either.
    markDamaged(damage);
    switchToDamaged(damage);
}

void ConfigStore::switchToDamaged(const QString &damage)
{
    close();
    // Cleared for the time of the reopening: if that fails, abandonFile() sees a store that is not
    // persistent and does not mark the damage a second time.
    m_persistent = false;
    const QString problem = openFileWaiting(m_path, true);
    if (!problem.isEmpty()) {
        close();
        abandonFile(problem);
        return;
    }
    m_persistent = true;
    m_readOnly = true;
    // The reopening runs its own check. What that found is kept in preference to the text passed
    // in.
    if (!isDamaged())
        m_damage = damage;
    m_readOnlyReason = QStringLiteral("the file is damaged (%1)").arg(m_damage);
    reportDamaged();
}

void ConfigStore::abandonFile(const QString &problem)
{
    // Given up after a read of it failed: no store of the process writes into it any more.
    if (m_persistent)
        markDamaged(problem);
    qCritical().noquote() << QStringLiteral("Configuration database '%1' cannot be used: %2. Starting with an "
                                            "in-memory store; the file is left as it is.")
                                 .arg(m_path, problem);
    // This also clears the damage and the read-only mark, so the store accepts versions again, but
    // they last no longer than the connection.
    openInMemory();
}

// Ends with an empty database and no writer, so queueConfig() and queueCalibration() insert at
// once. m_path is kept, and messages still name the file.
void ConfigStore::openInMemory()
{
    close();
    m_persistent = false;
    m_readOnly = false;
    m_readOnlyReason.clear();
    m_damage.clear();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    // SQLite ties a :memory: database to its connection: closing that discards the contents.
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open()) {
        qCritical().noquote() << QStringLiteral("In-memory configuration store cannot be opened: %1")
                                     .arg(db.lastError().text());
        return;
    }
    // Goes past checkSchema(), since a new in-memory database has no tables to check.
    const QString problem = createSchema(db);
    if (!problem.isEmpty())
        qCritical().noquote() << QStringLiteral("In-memory configuration store: %1").arg(problem);
}

// One try, returning an empty text on success. The file is looked at before SQLite is asked, which
// gives plain reasons and makes a missing file an error when reading, while a writable opening
// creates its folder.
QString ConfigStore::openFile(const QString &path, bool readOnly, int busyMs)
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

    // Registered here even if a later step fails, so a caller that tries again must close() first.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    const QString busyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;%1").arg(busyTimeout) : busyTimeout);
    if (!db.open())
        return db.lastError().text();

    // SQLite reads nothing of the file when it opens it. Whether it is a usable database shows in
    // these first statements.
    return checkSchema(readOnly);
}

// Checks in an order that leaves foreign, newer and damaged files unwritten: the table list, the
// marker table, the schema version, the integrity, and only then createSchema(). An empty result
// can also mean damage, so callers look at m_damage as well.
QString ConfigStore::checkSchema(bool readOnly)
{
    QSqlDatabase db = database();
    // Holds for a writable store because createSchema() adds missing columns. Only the read-only
    // path at the end can clear it.
    m_changeColumns = true;
    // The first statement only reads: a file that is not a database fails here, unchanged.
    QSet<QString> tables;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            return q.lastError().text();
        while (q.next())
            tables.insert(q.value(0).toString());
    }
    // A new or empty file gets its tables here. For reading it is accepted without them.
    if (tables.isEmpty())
        return readOnly ? QString() : createSchema(db);
    // Another application's SQLite file is turned away here, before the first write.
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
        // With schemaVersion 3, the values 0 and 4 are refused, and so is a text such as "3x",
        // which is not a number.
        if (!number || version < 1 || version > schemaVersion)
            return QStringLiteral("schema version %1 is not supported (this program reads 1 to %2)")
                .arg(printableName(q.value(0).toString()), QString::number(schemaVersion));
    }
    // Before anything is written: a damaged file is used read-only (open()).
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        QStringList found;
        if (q.exec(QStringLiteral("PRAGMA quick_check")))
            while (q.next())
                found.append(q.value(0).toString());
        // Looked at after the loop because next() returns false both at the end and on an error. A
        // busy file goes back as a problem, so that it is tried again and not taken for damaged,
        // while other errors count as the finding.
        if (q.lastError().isValid()) {
            const QString error = q.lastError().text();
            if (isBusyError(error))
                return error;
            found = QStringList{error};
        }
        // A good file answers with the single row "ok". No row at all counts as damage too, and
        // three findings give the first one followed by " (and 2 more)".
        if (found != QStringList{QStringLiteral("ok")}) {
            m_damage = found.value(0, QStringLiteral("no answer from the check"));
            if (found.size() > 1)
                m_damage += QStringLiteral(" (and %1 more)").arg(found.size() - 1);
            // Leaves before createSchema() can write. open() sees the damage and goes on to the
            // read-only opening.
            if (!readOnly)
                return QString();
        }
    }
    if (!readOnly)
        return createSchema(db);
    // An older store read as it is: its versions have no change columns.
    QSqlQuery q(db);
    // LIMIT 0 fetches no row, but the statement still fails when a column is missing, which is all
    // that is asked.
    if (!q.exec(QStringLiteral("SELECT delta_base, delta_step FROM configs LIMIT 0")))
        m_changeColumns = false;
    return QString();
}

// Runs at each writable opening of a sound file and can be repeated: existing tables stay, missing
// ones are made, the schema number is set. All of it is one transaction, so a failure leaves an
// older store with its old number and columns.
QString ConfigStore::createSchema(const QSqlDatabase &database, const QString &replaces)
{
    // A copy of the handle refers to the same connection. It is needed because transaction() and
    // commit() are not const.
    QSqlDatabase db = database;
    QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        // Also the opening's real write: a file (or folder) that cannot be written fails here.
        QStringLiteral("INSERT OR REPLACE INTO qem_meta (key, value) VALUES ('schema', '%1')").arg(schemaVersion),
        QStringLiteral("CREATE TABLE IF NOT EXISTS configs (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT NULL, "
                       "name TEXT NOT NULL, config_key INTEGER NOT NULL, saved_at TEXT NOT NULL, "
                       "document TEXT NOT NULL, delta_base INTEGER, delta_step INTEGER)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS configs_lookup ON configs (program_kind, site, instance, name, id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS selections (program_kind INTEGER NOT NULL, site TEXT NOT NULL, "
                       "instance TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (program_kind, site, instance))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT NULL, "
                       "config_key INTEGER NOT NULL, saved_at TEXT NOT NULL, record TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS calibrations_lookup ON calibrations (program_kind, site, instance, id)"),
    };
    {
        // A store of schema 1 or 2 gets the change columns; its rows stay as they are (NULL in both).
        QSet<QString> columns;
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA table_info(configs)")))
            while (q.next())
                columns.insert(q.value(1).toString());
        // No columns means that the table does not exist yet, and the CREATE above brings both.
        // For an existing table the ALTERs run after the CREATEs, which do nothing to it.
        if (!columns.isEmpty()) {
            for (const char *column : {"delta_base", "delta_step"})
                if (!columns.contains(QLatin1String(column)))
                    statements.append(QStringLiteral("ALTER TABLE configs ADD COLUMN %1 INTEGER").arg(QLatin1String(column)));
        }
    }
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
    // Written in the same transaction, so a file never has its tables without this entry when one
    // was asked for.
    if (!replaces.isEmpty()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO qem_meta (key, value) VALUES ('replaces', ?)"));
        q.addBindValue(replaces);
        if (!q.exec()) {
            const QString error = q.lastError().text();
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return db.lastError().text();
    return QString();
}

// Gives the newest version older than `beforeId`. An empty result without an error means that
// there is none. The connection is a parameter, so the method depends on no store's state.
std::optional<ConfigStore::Stored> ConfigStore::readLatestConfig(const QSqlDatabase &db, const Location &at,
                                                                 const QString &name, qint64 beforeId,
                                                                 bool changeColumns, QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND "
                             "name = ? AND id < ? ORDER BY id DESC LIMIT 1")
                  .arg(rowColumns("document", changeColumns)));
    bindLocation(q, at);
    q.addBindValue(name);
    // A negative id sets no limit. With versions 5, 8 and 9, -1 gives 9 and 9 gives 8, so passing
    // the last id steps backwards.
    q.addBindValue(beforeId < 0 ? std::numeric_limits<qint64>::max() : beforeId);
    if (!execLogged(q, "reading a configuration")) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    Row row = rowFrom(q);
    // Ends the statement before recoverText() runs further queries on the same connection.
    q.finish();
    recoverText(db, at, name, row);
    return row.version;
}

std::optional<ConfigStore::Stored> ConfigStore::latestConfig(const Location &at, const QString &name,
                                                             qint64 beforeId, QString *error) const
{
    // Versions still queued have to reach the file first, or a version already replaced would be
    // returned as the newest.
    flush();
    return readLatestConfig(database(), at, name, beforeId, m_changeColumns, error);
}

// Lists the ids newest first. When the read breaks off it returns what could be collected and also
// sets `error`, so a list with entries can come with an error.
QList<qint64> ConfigStore::versionIds(const Location &at, const QString &name, bool calibration, QString *error) const
{
    flush();
    // Only the table name is filled in here. The index term, the name term and the direction stay
    // open for the three uses below.
    const QString select = QStringLiteral("SELECT id FROM %1 %2 WHERE program_kind = ? AND site = ? AND instance = ?%3 "
                                          "ORDER BY id %4")
                               .arg(calibration ? QStringLiteral("calibrations") : QStringLiteral("configs"));
    const QString nameTerm = calibration ? QString() : QStringLiteral(" AND name = ?");
    // The ids a statement yields until it fails; SQLite's error when it does.
    const auto idsUntilFailure = [&](const QString &statement, QList<qint64> &ids) {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        q.prepare(statement);
        bindLocation(q, at);
        if (!calibration)
            q.addBindValue(name);
        if (!q.exec())
            return q.lastError().text();
        while (q.next())
            ids.append(q.value(0).toLongLong());
        // next() returns false at the end and on a failure alike. The error tells which it was.
        return q.lastError().isValid() ? q.lastError().text() : QString();
    };
    QList<qint64> ids;
    const QString failed = idsUntilFailure(select.arg(QString(), nameTerm, QStringLiteral("DESC")), ids);
    if (failed.isEmpty())
        return ids;
    // A damaged index or table: the table read from both ends, as far as it can be.
    QList<qint64> newest;
    QList<qint64> oldest;
    // NOT INDEXED makes SQLite read the table itself, so a damaged index does not matter. The two
    // errors are ignored because the first failure is the one reported.
    idsUntilFailure(select.arg(QStringLiteral("NOT INDEXED"), nameTerm, QStringLiteral("DESC")), newest);
    idsUntilFailure(select.arg(QStringLiteral("NOT INDEXED"), nameTerm, QStringLiteral("ASC")), oldest);
    // If ids 5 and 6 cannot be read, one pass may give 9, 8, 7 and the other 1 to 4. The check
    // keeps an id found by both from being listed twice. The sum is a separate list, so appending
    // to `ids` does not disturb the loop.
    for (const qint64 id : newest + oldest + ids)
        if (!ids.contains(id))
            ids.append(id);
    std::sort(ids.begin(), ids.end(), std::greater<qint64>());
    if (error)
        *error = failed;
    return ids;
}

std::optional<ConfigStore::Stored> ConfigStore::configVersion(const Location &at, const QString &name, qint64 id,
                                                              QString *error) const
{
    flush();
    QString readError;
    // `error` tells of a row that is missing or cannot be fetched. A row whose text cannot be
    // recovered is still returned, with the reason in its `problem`.
    std::optional<Row> row = rowById(database(), at, name, id, &readError, m_changeColumns);
    if (!row) {
        if (error)
            *error = readError.isEmpty() ? QStringLiteral("no such version") : readError;
        return std::nullopt;
    }
    recoverText(database(), at, name, *row);
    return row->version;
}

QList<ConfigStore::Stored> ConfigStore::configVersions(const Location &at, const QString &name) const
{
    flush();
    QList<Stored> result;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND "
                             "name = ? ORDER BY id")
                  .arg(rowColumns("document", m_changeColumns)));
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "listing versions"))
        return result;
    // The texts just recovered: a change is mostly made against the version before it.
    std::map<qint64, QByteArray> recent;
    // Rows come in rising id, so the base of a change has been seen before the change itself.
    while (q.next()) {
        Row row = rowFrom(q);
        recoverText(db, at, name, row, recent);
        // A version that could not be recovered has a null text and must not serve as a base.
        if (!row.version.text.isNull()) {
            recent[row.version.id] = row.version.text;
            // The map is ordered by id, so the first entry is the oldest. A base no longer held is
            // read from the table by recoverText().
            if (recent.size() > 4)
                recent.erase(recent.begin());
        }
        result.append(row.version);
    }
    return result;
}

int ConfigStore::configVersionCount(const Location &at, const QString &name) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND "
                             "name = ?"));
    bindLocation(q, at);
    q.addBindValue(name);
    // The -1 tells a failed query from a name that has no versions.
    if (!execLogged(q, "counting versions") || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool ConfigStore::insertNow(bool config, const Location &at, const QString &name, ConfigKey key,
                            const QByteArray &text)
{
    // Versions queued earlier are written first and get the lower ids, so the one inserted here is
    // the newest.
    flush();
    // The reason is kept and not returned at once, so that a moved file and a failed insert are
    // both reported at the end.
    const QString moved = followFile();
    QSqlQuery q(database());
    if (config)
        q.prepare(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, "
                                 "document, delta_base, delta_step) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, 0)"));
    else
        q.prepare(QStringLiteral("INSERT INTO calibrations (program_kind, site, instance, config_key, saved_at, "
                                 "record) VALUES (?, ?, ?, ?, ?, ?)"));
    bindLocation(q, at);
    // The name has a placeholder only in the configuration statement: seven values are bound
    // there, six for a calibration record.
    if (config)
        q.addBindValue(name);
    q.addBindValue(key);
    q.addBindValue(timeText(QDateTime::currentDateTimeUtc()));
    // Written at once (an operator's action, or the in-memory store): whole.
    q.addBindValue(config ? StoredDocumentCodec::encodeWhole(text) : compressDocument(text));
    // With a reason in `moved` the statement is not run, because the connection is not on the
    // right file.
    if (moved.isEmpty() && q.exec())
        return true;
    reportWriteFailure(QStringLiteral("Configuration database '%1': %2 not stored: %3")
                           .arg(m_path,
                                config ? QStringLiteral("configuration '%1' (key %2)").arg(name).arg(key)
                                       : QStringLiteral("calibration record (key %1)").arg(key),
                                moved.isEmpty() ? q.lastError().text() : moved));
    return false;
}

bool ConfigStore::insertConfig(const Location &at, const QString &name, ConfigKey key, const QByteArray &text)
{
    return insertNow(true, at, name, key, text);
}

void ConfigStore::queueConfig(const Location &at, const QString &name, ConfigKey key, std::function<QByteArray()> text)
{
    // An in-memory store has no writer, so the text is made and inserted before this returns.
    if (!m_writer) {
        insertNow(true, at, name, key, text());
        return;
    }
    // The time is taken now, so saved_at tells when the version was committed, however long a busy
    // file delays the writing. The text goes on as a function that has not been called yet.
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
    // A failed query also gives an empty list. Only the log tells it from a location without
    // configurations.
    if (!execLogged(q, "listing configurations"))
        return names;
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

int ConfigStore::removeConfig(const Location &at, const QString &name)
{
    // A version still queued would otherwise be written after the deletion and bring the name
    // back.
    flush();
    if (const QString moved = followFile(); !moved.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Configuration database '%1': deleting a configuration failed: %2")
                                    .arg(m_path, moved);
        return -1;
    }
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND name = ?"));
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "deleting a configuration"))
        return -1;
    // The number of versions deleted, 0 when the name had none and -1 above on failure. The
    // selection is not touched and may still name the configuration.
    return q.numRowsAffected();
}

std::optional<QString> ConfigStore::selection(const Location &at) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT name FROM selections WHERE program_kind = ? AND site = ? AND instance = ?"));
    bindLocation(q, at);
    // No selection and a failed read both come back as empty. The failure is logged.
    if (!execLogged(q, "reading the selection") || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool ConfigStore::setSelection(const Location &at, const QString &name)
{
    flush();
    if (const QString moved = followFile(); !moved.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Configuration database '%1': storing the selection failed: %2")
                                    .arg(m_path, moved);
        return false;
    }
    QSqlQuery q(database());
    // The location is the table's primary key, so OR REPLACE leaves one selection for each
    // location.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO selections (program_kind, site, instance, name) "
                             "VALUES (?, ?, ?, ?)"));
    bindLocation(q, at);
    q.addBindValue(name);
    if (!execLogged(q, "storing the selection"))
        return false;
    const auto same = [&at](const std::pair<Location, QString> &set) {
        return set.first.kind == at.kind && set.first.site == at.site && set.first.instance == at.instance;
    };
    // Remembered only after the write succeeded, and once per location, for reconnect() to repeat
    // in a file that takes the old one's place.
    m_selections.erase(std::remove_if(m_selections.begin(), m_selections.end(), same), m_selections.end());
    m_selections.append({at, name});
    return true;
}

std::optional<ConfigStore::Stored> ConfigStore::latestCalibration(const Location &at, qint64 beforeId,
                                                                  QString *error) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT %1 FROM calibrations WHERE program_kind = ? AND site = ? AND instance = ? "
                             "AND id < ? ORDER BY id DESC LIMIT 1")
                  .arg(rowColumns("record", false)));
    bindLocation(q, at);
    // As with configurations, a negative id means the newest record, and another one the newest
    // before it.
    q.addBindValue(beforeId < 0 ? std::numeric_limits<qint64>::max() : beforeId);
    if (!execLogged(q, "reading a calibration record")) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return calibrationFrom(q);
}

// Tries the versions newest first until `take` accepts a text by returning an empty string. With
// ids 9, 8 and 7 and an unreadable 9, the result holds 8, with found 3 and skipped 1. `take` may
// run several times, so it must leave nothing behind from a text it refused.
ConfigStore::Readable ConfigStore::newestReadable(const Location &at, const QString &name, bool calibration,
                                                  const QString &what,
                                                  const std::function<QString(const QByteArray &)> &take) const
{
    Readable result;
    // `error` comes from the listing alone and may be set although a version is found. Failures of
    // single versions are logged and counted in `skipped`.
    const QList<qint64> ids = versionIds(at, name, calibration, &result.error);
    result.found = ids.size();
    for (const qint64 id : ids) {
        QString error;
        // Each version is fetched by a query of its own, so one that cannot be read does not end
        // the search.
        std::optional<Stored> stored = calibration ? calibrationVersion(at, id, &error) : configVersion(at, name, id, &error);
        if (!stored) {
            qCritical().noquote() << QStringLiteral("Stored %1 (id %2) cannot be read: %3").arg(what).arg(id).arg(error);
            ++result.skipped;
            continue;
        }
        // The stored bytes as they are: invalid UTF-8 makes the version unreadable.
        error = stored->problem.isEmpty() ? take(stored->text) : stored->problem;
        if (error.isEmpty()) {
            result.stored = std::move(stored);
            return result;
        }
        qCritical().noquote() << QStringLiteral("Stored %1 (key %2, saved %3) cannot be read: %4")
                                     .arg(what, QString::number(stored->key), stored->savedAt.toString(Qt::ISODate), error);
        ++result.skipped;
    }
    return result;
}

std::optional<ConfigStore::Stored> ConfigStore::calibrationVersion(const Location &at, qint64 id, QString *error) const
{
    flush();
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT %1 FROM calibrations WHERE id = ? AND program_kind = ? AND site = ? AND "
                             "instance = ?")
                  .arg(rowColumns("record", false)));
    q.addBindValue(id);
    bindLocation(q, at);
    // Both outcomes end here: a failed query has a valid error, while a query without a row does
    // not and becomes "no such record".
    if (!execLogged(q, "reading a calibration record") || !q.next()) {
        if (error)
            *error = q.lastError().isValid() ? q.lastError().text() : QStringLiteral("no such record");
        return std::nullopt;
    }
    return calibrationFrom(q);
}

// Lists the configurations first and then the calibration records, one entry for each group. If
// either query fails its part is missing from the list, and only the log says so.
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
            "s.instance = c.instance AND s.name = c.name), %1, SUM(length(CAST(c.document AS BLOB))) "
            "FROM configs c GROUP BY c.program_kind, c.site, c.instance, c.name "
            "ORDER BY c.program_kind, c.site, c.instance, c.name")
                      .arg(m_changeColumns ? QStringLiteral("SUM(c.delta_base IS NULL)") : QStringLiteral("COUNT(*)")));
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
                // Counts the rows without a base: of five versions with three stored as changes,
                // two are whole. In a store without change columns every row is whole, so COUNT(*)
                // stands in.
                s.wholeVersions = q.value(9).toInt();
                // The size as stored, after compression, not the length of the texts.
                s.bytes = q.value(10).toLongLong();
                result.append(s);
            }
        }
    }
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT program_kind, site, instance, COUNT(*), config_key, saved_at, MAX(id), "
                                 "SUM(length(CAST(record AS BLOB))) "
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
                // Records are not stored as changes, so both counts are the same.
                s.wholeVersions = s.versions;
                s.lastKey = q.value(4).toInt();
                s.lastSaved = timeFromText(q.value(5).toString());
                // There is no name column here, so the positions differ from those above. Column
                // 6, the highest id, is selected only to take the key and time from the newest
                // record.
                s.bytes = q.value(7).toLongLong();
                result.append(s);
            }
        }
    }
    return result;
}
