/*
 * Decides for each new version whether its row holds the whole text or a change, working from two
 * maps: m_known, matched with the file, and m_inserted, which covers it with the rows of the open
 * transaction. The order per batch is prepare(), then encode() and inserted() for each version,
 * then committed(). When a transaction fails, committed() is left out and the next prepare() drops
 * what it had inserted.
 */
#include "ConfigVersionEncoder.h"

#include "StoredDocumentCodec.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

ConfigVersionEncoder::Place ConfigVersionEncoder::placeOf(const ConfigStore::Location &at, const QString &name)
{
    return Place{static_cast<qint32>(at.kind), at.site, at.instance, name};
}

QString ConfigVersionEncoder::prepare(const QSqlDatabase &db,
                                      const std::vector<std::pair<ConfigStore::Location, QString>> &places)
{
    // Leftovers here belong to a batch that was never committed; a change based on one of their
    // ids would refer to a row that does not exist.
    m_inserted.clear();
    for (const auto &[at, name] : places) {
        const Place place = placeOf(at, name);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id FROM configs WHERE program_kind = ? AND site = ? AND instance = ? AND "
                                 "name = ? ORDER BY id DESC LIMIT 1"));
        q.addBindValue(std::get<0>(place));
        q.addBindValue(at.site);
        q.addBindValue(at.instance);
        q.addBindValue(name);
        if (!q.exec())
            return q.lastError().text(); // the file is busy (or worse): the insert would fail as well
        if (!q.next()) {
            m_known.erase(place); // none yet: the next version is whole
            continue;
        }
        const qint64 id = q.value(0).toLongLong();
        q.finish();
        const auto known = m_known.find(place);
        // The same newest id means that the text held is still the base, so the costlier read is
        // skipped.
        if (known != m_known.end() && known->second.id == id)
            continue;
        const std::optional<ConfigStore::Stored> stored = ConfigStore::readLatestConfig(db, at, name, -1);
        // The id is compared again because another process may add a version between the two
        // queries. On a mismatch the place is forgotten, and its next version is stored whole.
        if (stored && stored->id == id && !stored->text.isNull())
            m_known[place] = Newest{id, std::max(stored->changeStep, 0), stored->text};
        else
            m_known.erase(place);
    }
    return QString();
}

const ConfigVersionEncoder::Newest *ConfigVersionEncoder::newest(const Place &place) const
{
    // Looked up first, so that a second version of a name within one batch builds on the first
    // one.
    if (const auto found = m_inserted.find(place); found != m_inserted.end())
        return &found->second;
    if (const auto found = m_known.find(place); found != m_known.end())
        return &found->second;
    return nullptr;
}

ConfigVersionEncoder::Encoded ConfigVersionEncoder::encode(const ConfigStore::Location &at, const QString &name,
                                                           const QByteArray &text) const
{
    Encoded whole{StoredDocumentCodec::encodeWhole(text), QVariant(QVariant::LongLong), 0};
    const Newest *base = newest(placeOf(at, name));
    // Steps run from 0 to 127: after step 126 a change with step 127 is still made, after step 127
    // the next version is whole.
    if (!base || base->step + 1 >= wholeEvery)
        return whole;
    std::optional<QByteArray> change = StoredDocumentCodec::encodeChange(base->text, text, whole.stored.size());
    if (!change)
        return whole;
    return Encoded{*change, QVariant(base->id), base->step + 1};
}

void ConfigVersionEncoder::inserted(const ConfigStore::Location &at, const QString &name, qint64 id,
                                    const Encoded &encoded, const QByteArray &text)
{
    // Keeps the plain text, not the stored form, because encodeChange() compares plain texts.
    m_inserted[placeOf(at, name)] = Newest{id, encoded.step, text};
}

void ConfigVersionEncoder::committed()
{
    for (auto &[place, newest] : m_inserted)
        m_known[place] = std::move(newest);
    // newest() looks in this map first, so the entries just moved from must not stay.
    m_inserted.clear();
}
