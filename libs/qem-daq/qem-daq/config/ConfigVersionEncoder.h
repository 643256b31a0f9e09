#pragma once
// How the store's writer keeps a configuration version: as the change to the newest version of
// its name when that is smaller, whole every wholeEvery versions (so that reading the newest
// version recovers at most that many changes, and one damaged row costs at most the versions up
// to the next whole one). It holds the newest text it wrote of each name; before a batch it checks
// that text against the file (another store or process may have written since) outside of any
// transaction, and takes what a batch wrote as known only once the batch is committed.

#include <qem-daq/config/ConfigStore.h>

#include <QByteArray>
#include <QVariant>

#include <map>
#include <tuple>
#include <vector>

class QSqlDatabase;

class ConfigVersionEncoder
{
public:
    static constexpr int wholeEvery = 128;

    struct Encoded
    {
        QByteArray stored;
        QVariant base; // the id of the version it is a change to; null when whole
        int step = 0;  // versions since the last whole one
    };

    // Brings the known newest text of each place up to date with the file. Empty, or why the file
    // could not be read (busy): then nothing is to be written in this try.
    QString prepare(const QSqlDatabase &db, const std::vector<std::pair<ConfigStore::Location, QString>> &places);
    Encoded encode(const ConfigStore::Location &at, const QString &name, const QByteArray &text) const;
    // The version was inserted as `id` in the open transaction.
    void inserted(const ConfigStore::Location &at, const QString &name, qint64 id, const Encoded &encoded,
                  const QByteArray &text);
    // The transaction holding the inserted versions is committed.
    void committed();

private:
    using Place = std::tuple<qint32, QString, QString, QString>;
    struct Newest
    {
        qint64 id = 0;
        int step = 0;
        QByteArray text;
    };
    static Place placeOf(const ConfigStore::Location &at, const QString &name);
    const Newest *newest(const Place &place) const;

    std::map<Place, Newest> m_known;
    std::map<Place, Newest> m_inserted; // by the open transaction
};
