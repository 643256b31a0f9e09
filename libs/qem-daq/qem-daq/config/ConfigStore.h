#pragma once
// The SQLite file behind the configuration and calibration stores. Each store object holds its
// own connection, so several stores (and several processes) can use one file in turn. A file that
// cannot be opened or read, or that is not a store of this system, is left untouched: the store
// then runs on an in-memory database for the life of the process.
//
// Every name reaches SQL only as a bound parameter.

#include <lib-common/DaqModule.h>
#include <qem-daq/config/ConfigKey.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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
        QString text;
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

    // The file that --db names, else the default file (the simulation's own with --simulate).
    static QString configuredPath();
    // <data location>/qem-daq/qem-daq.sqlite, or qem-daq-sim.sqlite for simulated boards; empty
    // when the system has no data location.
    static QString defaultPath(bool simulated);

    // Opens `path` (creating file and directory when missing). On failure logs a critical line,
    // leaves the file alone and opens an in-memory store instead; returns whether the file is used.
    bool open(const QString &path);
    // Opens `path` for reading only; never creates or changes anything. Returns an error text,
    // empty on success.
    QString openReadOnly(const QString &path);
    // Opens an in-memory store (after a refused location, for instance).
    void openInMemory();

    bool isPersistent() const { return m_persistent; }
    QString path() const { return m_path; }

    std::optional<Stored> latestConfig(const Location &at, const QString &name, qint64 beforeId = -1) const;
    QList<Stored> configVersions(const Location &at, const QString &name) const;
    bool insertConfig(const Location &at, const QString &name, ConfigKey key, const QString &text);
    QStringList configNames(const Location &at) const;
    // Deletes every version of `name`; returns how many were deleted, -1 on error.
    int removeConfig(const Location &at, const QString &name);

    std::optional<QString> selection(const Location &at) const;
    bool setSelection(const Location &at, const QString &name);

    std::optional<Stored> latestCalibration(const Location &at, qint64 beforeId = -1) const;
    bool insertCalibration(const Location &at, ConfigKey key, const QString &text);

    QList<Summary> summary() const;

private:
    QSqlDatabase database() const;
    QString openFile(const QString &path, bool readOnly);
    QString createSchema();
    void close();

    QString m_connection;
    QString m_path;
    bool m_persistent = false;
};
