#pragma once
// The SQLite file behind the configuration and calibration stores. Each store object holds its
// own connection, so several stores (and several processes) can use one file in turn. A file that
// cannot be opened or read, or that is not a store of this system, is left untouched: the store
// then runs on an in-memory database for the life of the process. A file that can be read but not
// written (found by a real write at opening) is used read-only.
//
// A configuration version is kept as the change to the version before it when that is smaller,
// and whole at intervals (StoredDocumentCodec); the text and zlib forms of older stores read as
// they are. Stored bytes are never decoded as text here: the strict JSON reader sees them as they
// are.
// Versions are written by a worker thread (ConfigStoreWriter) in commit order; every read first
// waits for the writes queued before it. A version that cannot be written is tried again until it
// is; finishWrites() and the destructor wait a bounded time for what is pending.
//
// A file that another process holds (busy beyond the busy time-out) is not a damaged one: opening
// waits for it. A file that SQLite's quick check calls damaged is found at opening, before anything
// is written, and is then used read-only: what can still be read loads, nothing more is written.
// A read that fails says so (its `error`); it is never taken for "nothing stored".
// Damage that any store of the process finds, at opening or by a read later, stops every store of
// the process that writes that file (by device and inode, or by canonical path): each is then used
// read-only as one found damaged at opening, with its own critical line, and what its writer
// still holds is given up, never written.
//
// Every write first finds the file it opened at its path (StoreFileFollower): a file deleted under
// the running program is made anew there and written, one someone else put there never is.
//
// Every name reaches SQL only as a bound parameter.

#include <lib-common/DaqModule.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/config/StoreFileFollower.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ConfigStoreWriter;
class QSqlDatabase;

class ConfigStore
{
public:
    // Whose documents: the program kind and its program index.
    struct Location
    {
        DaqModule kind;
        QString site;
        QString instance;
    };

    struct Stored
    {
        qint64 id = 0;
        ConfigKey key = -1;
        QDateTime savedAt;
        QByteArray text;      // the document's JSON text, as stored
        QString problem;      // why the text could not be recovered (then `text` is null)
        int changeStep = -1;  // versions since the last whole one; -1 for an older store's form
    };

    // One line of the store's content, for listings.
    struct Summary
    {
        qint32 kind = 0;
        QString site;
        QString instance;
        QString name; // empty for calibration records
        bool calibration = false;
        int versions = 0;
        int wholeVersions = 0; // of `versions`, those not kept as a change
        qint64 bytes = 0;      // what the stored versions take in the file
        ConfigKey lastKey = -1;
        QDateTime lastSaved;
        bool selected = false;
    };

    ConfigStore();
    ~ConfigStore();
    ConfigStore(const ConfigStore &) = delete;
    ConfigStore &operator=(const ConfigStore &) = delete;

    // This program's location: its kind from Globals, site and instance from the command line
    // (else Globals' program index, else "local" and "default"). Empty, with the reason in
    // `error`, when a name breaks the naming rule.
    static std::optional<Location> currentLocation(QString *error);

    // The file that --db names, else the default file (with --simulate, the one of that board set).
    static QString configuredPath();
    // <data location>/qem-daq/qem-daq.sqlite; with a --simulate value, that board set's own file
    // (simulationFileName), so boards of another set never wait in it. Empty when the system has
    // no data location.
    static QString defaultPath(const QString &simulate = QString());
    // "qem-daq-sim-<set>.sqlite": <set> the count ("2") or the boards listed, sorted, kind and
    // serial in lower-case hex ("89-1a_89-2b"); a long list by a hash of it ("list-<12 hex>").
    static QString simulationFileName(const QString &simulate);

    // How long a clean exit waits for versions not yet written.
    static constexpr int finishWaitMs = 10000;

    // Opens `path` (creating file and directory when missing). While another process holds the
    // file, waits for it, saying so in the log at once and every few seconds (with the holder where
    // the kernel names it); a wait that BusyWait ends opens the in-memory store with a warning,
    // given once for the file however many stores wait for it. A file that cannot be written is
    // opened read-only with a warning, a damaged one read-only with a critical line. On failure
    // logs a critical line, leaves the file alone and opens an in-memory store instead; returns
    // whether the file is used.
    bool open(const QString &path);
    // How a wait for a busy file sleeps between its tries, for at most timeoutMs; true ends the
    // wait (the program is to quit). Without one the wait only sleeps. Set before any store opens.
    using BusyWait = bool (*)(int timeoutMs);
    static void setBusyWait(BusyWait wait);
    // Opens `path` for reading only; never creates or changes anything. A file another process
    // holds is waited for as open() waits (a wait BusyWait ends returns its reason). Returns an
    // error text, empty on success.
    QString openReadOnly(const QString &path);
    // Opens an in-memory store (after a refused location, for instance).
    void openInMemory();
    // Gives up the file after `problem` (a read that failed): the critical line of a file that
    // cannot be used, and an in-memory store from here on. The other stores of the file stop
    // writing to it, as after useDamaged().
    void abandonFile(const QString &problem);
    // Uses the file read-only from here on, as one found damaged at opening, after `damage` (a read
    // that failed on a file the quick check passed); in memory when it cannot be opened again.
    // Every other store of the process that writes the file is switched likewise.
    void useDamaged(const QString &damage);
    // Called, on the thread of the store that found it, when this store is switched to read-only
    // because another store of the process found the file damaged. Set it before open().
    void setDamageHandler(std::function<void()> handler);

    bool isPersistent() const { return m_persistent; }
    // True when the file is used but nothing can be written to it.
    bool isReadOnly() const { return m_readOnly; }
    // Why the file is read-only; empty otherwise.
    QString readOnlyReason() const { return m_readOnlyReason; }
    // True when the file was found damaged (it is then used read-only).
    bool isDamaged() const { return !m_damage.isEmpty(); }
    QString damage() const { return m_damage; }
    QString path() const { return m_path; }

    // Called, on the writing thread, with the critical text of every version that was not stored
    // (also logged): when it first fails (it is tried again) and when it is given up. Called with an
    // empty text when the versions held back are written after all. Set it before open().
    void setWriteFailureHandler(std::function<void(const QString &)> handler);
    // Waits until every version queued so far (by any store of this file in the process) has been
    // tried: written, or failed and held back for its next try.
    void flush() const;
    // A clean exit: waits until every version queued so far (by any store of this file in the
    // process) is written, at most timeoutMs; each one still not written is then given up with a
    // critical line naming the file, the configuration and the key. True when all were written.
    bool finishWrites(int timeoutMs = finishWaitMs) const;

    // The stored form of a calibration record's text.
    static QByteArray compressDocument(const QByteArray &text);

    // The newest version of `name` older than `beforeId` (any when negative), read through `db`,
    // its text recovered from its bases. `changeColumns`: the store is of the current schema. Empty
    // when there is none, or (with SQLite's error in `error`) when the read fails.
    static std::optional<Stored> readLatestConfig(const QSqlDatabase &db, const Location &at, const QString &name,
                                                  qint64 beforeId, bool changeColumns = true,
                                                  QString *error = nullptr);

    std::optional<Stored> latestConfig(const Location &at, const QString &name, qint64 beforeId = -1,
                                       QString *error = nullptr) const;
    // The ids of the stored versions of `name` (of the calibration records with `calibration`),
    // newest first. When the read fails (a damaged file), those that can still be found, the table
    // read from both ends as far as it can be, with SQLite's error in `error`.
    QList<qint64> versionIds(const Location &at, const QString &name, bool calibration, QString *error) const;
    // Version `id` of `name`, its text recovered from its bases; empty, with the reason in `error`,
    // when its row cannot be read.
    std::optional<Stored> configVersion(const Location &at, const QString &name, qint64 id, QString *error) const;
    QList<Stored> configVersions(const Location &at, const QString &name) const;
    // How many versions of `name` are stored (nothing is read but the count); -1 on error.
    int configVersionCount(const Location &at, const QString &name) const;
    bool insertConfig(const Location &at, const QString &name, ConfigKey key, const QByteArray &text);
    // Queues a version: `text` is called on the writing thread (after a newer version of the same
    // name queued meanwhile, it is not called at all). Written at once on an in-memory store.
    void queueConfig(const Location &at, const QString &name, ConfigKey key, std::function<QByteArray()> text);
    QStringList configNames(const Location &at) const;
    // Deletes every version of `name`; returns how many were deleted, -1 on error.
    int removeConfig(const Location &at, const QString &name);

    std::optional<QString> selection(const Location &at) const;
    bool setSelection(const Location &at, const QString &name);

    std::optional<Stored> latestCalibration(const Location &at, qint64 beforeId = -1, QString *error = nullptr) const;
    std::optional<Stored> calibrationVersion(const Location &at, qint64 id, QString *error) const;

    struct Readable
    {
        std::optional<Stored> stored;  // the version taken; empty when none could be
        int skipped = 0;               // newer versions that could not be read or taken
        QString error;                 // listing the versions failed (a damaged file)
        int found = 0;                 // versions listed, despite such a failure
    };
    // Walks the versions of `name` (the calibration records with `calibration`) newest first until
    // `take` accepts one: it reads the stored text and returns why it cannot use it, empty when it
    // does. Each version skipped is named in a critical line, as "Stored <what> (...)".
    Readable newestReadable(const Location &at, const QString &name, bool calibration, const QString &what,
                            const std::function<QString(const QByteArray &text)> &take) const;
    void queueCalibration(const Location &at, ConfigKey key, std::function<QByteArray()> text);

    QList<Summary> summary() const;

    // Makes the tables of a store in `db`, in one transaction; `replaces` names the file that a new
    // one is made in place of (StoreFileFollower).
    static QString createSchema(const QSqlDatabase &db, const QString &replaces = QString());

    // Versions dropped for a newer one of the same name before they were written.
    quint64 supersededVersions() const;

private:
    QSqlDatabase database() const;
    QString openFile(const QString &path, bool readOnly, int busyMs);
    // openFile() again and again while the file is busy.
    QString openFileWaiting(const QString &path, bool readOnly);
    QString checkSchema(bool readOnly);
    // Before a read or a write: the connection follows the file made in place of a deleted one.
    // Empty, or why nothing may be written (another file is at the path).
    QString followFile() const;
    void reconnect() const;
    bool insertNow(bool config, const Location &at, const QString &name, ConfigKey key, const QByteArray &text);
    void reportWriteFailure(const QString &text) const;
    void reportDamaged() const;
    // Marks the file damaged for the process and switches every other store writing it.
    void markDamaged(const QString &damage);
    // Read-only from here on, as a file found damaged at opening.
    void switchToDamaged(const QString &damage);
    void close();

    QString m_connection;
    QString m_path;
    bool m_persistent = false;
    bool m_readOnly = false;
    bool m_changeColumns = true; // false for a store of an older schema opened read-only
    QString m_readOnlyReason;
    QString m_damage; // what SQLite's quick check found at opening, or a read later
    mutable StoreFileFollower::Identity m_file;       // the file written: the one opened, or made in its place
    mutable StoreFileFollower::Identity m_connected;  // the file the connection reads
    QList<std::pair<Location, QString>> m_selections; // set here: written again into a new file
    std::function<void(const QString &)> m_writeFailed;
    std::function<void()> m_damageFound;
    std::unique_ptr<ConfigStoreWriter> m_writer;
};
