// A store file damaged page by page (each page zeroed, filled with 0xFF, filled with random bytes):
// the configuration and the calibration store load exactly the newest version whose rows are all
// still as stored (worked out from the rows themselves, apart from the store), with a critical line
// naming the file when it is not the newest, or run in memory with the critical line of a file that
// cannot be used when none is. Never the defaults from the file, and nothing more is written into
// a file SQLite calls damaged, also when the damage is done after the file was opened and only a
// read finds it; what the window shows says so.

#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/config/RecordJsonText.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace {

const ConfigStore::Location here{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};
constexpr int pageSize = 4096;
constexpr int configVersions = 300;
constexpr int calibrationRecords = 40;

// Version `key`'s document: its values tell which version it is.
BaseDeviceAppConfig documentFor(int key)
{
    BaseDeviceAppConfig doc;
    doc.auxValue = quint32(key) * 1000 + 7;
    for (int b = 0; b < 3; ++b) {
        ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD3, 0x10000 + b));
        entry.enabled = true;
        entry.auxValue = quint32(key) + quint32(b);
    }
    doc.clearRunFlags();
    return doc;
}

CalConfig calibrationFor(int key)
{
    CalConfig config;
    for (int b = 0; b < 3; ++b) {
        CalResult r;
        r.index = DeviceIndex(0xD3, 0x10000 + b);
        r.nCh = 16;
        for (int ch = 0; ch < 16; ++ch) {
            BaselineStats s;
            s.mean = key + ch / 4.0;
            s.rms = 1.5;
            r.baseline.insert(ch, s);
        }
        config.results.insert(r.index, r);
    }
    return config;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What SQLite's own check says of the file, through a connection of its own.
bool sqliteCallsSound(const QString &path)
{
    bool sound = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            sound = q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() && q.value(0).toString() == "ok"
                && !q.next();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return sound;
}

// A stored row as the pristine file holds it.
struct StoredRow
{
    int key = -1;
    QByteArray bytes;
    qint64 base = -1; // a change's base; -1 when whole
};
using Rows = QMap<qint64, StoredRow>;

// The rows of `table` (configs or calibrations), read through a connection of its own; `ok` false
// when SQLite cannot read the file as a store of this system.
Rows rowsOf(const QString &path, const QString &table, const QList<qint64> &ids, bool *ok)
{
    Rows rows;
    *ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery meta(db);
            *ok = meta.exec(QStringLiteral("SELECT value FROM qem_meta WHERE key = 'schema'")) && meta.next()
                && meta.value(0).toString() == QLatin1String("3");
            const QString column = table == QLatin1String("configs") ? QStringLiteral("document") : QStringLiteral("record");
            const QString base = table == QLatin1String("configs") ? QStringLiteral("delta_base") : QStringLiteral("NULL");
            QSqlQuery q(db);
            // Each row by its id alone, so that a damaged page costs only the rows on it.
            q.prepare(QStringLiteral("SELECT config_key, CAST(%1 AS BLOB), %2 FROM %3 WHERE id = ?").arg(column, base, table));
            for (const qint64 id : ids) {
                q.addBindValue(id);
                if (q.exec() && q.next())
                    rows.insert(id, {q.value(0).toInt(), q.value(1).toByteArray(),
                                     q.value(2).isNull() ? -1 : q.value(2).toLongLong()});
                q.finish();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// The key of the newest version whose row and whose bases' rows are all as stored; -1 when none is
// (or the file is not readable as a store): what must load from the damaged copy.
int newestIntactKey(const QString &path, const QString &table, const Rows &pristine)
{
    bool ok = false;
    const Rows damaged = rowsOf(path, table, pristine.keys(), &ok);
    if (!ok)
        return -1;
    const auto intact = [&](qint64 id) {
        for (; id >= 0; id = pristine.value(id).base) {
            const auto found = damaged.find(id);
            if (found == damaged.end() || found->bytes != pristine.value(id).bytes || found->base != pristine.value(id).base)
                return false;
        }
        return true;
    };
    for (auto row = pristine.end(); row != pristine.begin();) {
        --row;
        if (intact(row.key()))
            return row->key;
    }
    return -1;
}

// Makes SQLite see the file as changed by another connection: it then drops what it has cached.
bool markChanged(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(24))
        return false;
    QByteArray counter = file.read(4);
    counter[3] = char(counter[3] + 1);
    return file.seek(24) && file.write(counter) == 4;
}

} // namespace

class tst_StoreDamage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_pristine;
    int m_pages = 0;
    QMap<QByteArray, int> m_configKeys;     // every stored text, by the key it was stored under
    QMap<QByteArray, int> m_calibrationKeys; // likewise, the calibration records
    Rows m_configRows;                       // the pristine file's rows, by id
    Rows m_calibrationRows;

    int m_indexPage = -1; // the root of the versions' index, counted from 0

    // `page` damaged, and `alsoZeroed` zeroed when it is one.
    QString damagedCopy(int page, const QString &fill, int alsoZeroed)
    {
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("damaged-%1.sqlite").arg(++n));
        QByteArray bytes = fileBytes(m_pristine);
        QByteArray junk(pageSize, fill == QLatin1String("zeros") ? '\0' : '\xff');
        if (fill == QLatin1String("random")) {
            QRandomGenerator random{quint32(page)};
            for (char &c : junk)
                c = char(random.bounded(256));
        }
        bytes.replace(page * pageSize, pageSize, junk);
        if (alsoZeroed >= 0)
            bytes.replace(alsoZeroed * pageSize, pageSize, QByteArray(pageSize, '\0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Globals::instance().daqModule = DaqModule::Ovik2Program;
        m_pristine = m_dir.filePath(QStringLiteral("pristine.sqlite"));
        ConfigStore store;
        QVERIFY(store.open(m_pristine));
        for (int key = 1; key <= configVersions; ++key) {
            const QByteArray text = appConfigToJsonText(documentFor(key));
            m_configKeys.insert(text, key);
            store.queueConfig(here, QStringLiteral("default"), key, [text] { return text; });
            if (key <= calibrationRecords) {
                const QByteArray record = qem::json::toJsonText(calibrationFor(key));
                m_calibrationKeys.insert(record, key);
                store.queueCalibration(here, key, [record] { return record; });
            }
            store.flush(); // one by one, as a program writes them: mostly changes
        }
        QVERIFY(store.setSelection(here, QStringLiteral("default")));
        QVERIFY(store.finishWrites());
        m_pages = int(QFile(m_pristine).size() / pageSize);
        QVERIFY2(m_pages >= 10, qPrintable(QString::number(m_pages)));
        QList<qint64> ids;
        for (qint64 id = 1; id <= configVersions; ++id)
            ids.append(id);
        bool ok = false;
        m_configRows = rowsOf(m_pristine, QStringLiteral("configs"), ids, &ok);
        QVERIFY(ok);
        QCOMPARE(m_configRows.size(), configVersions);
        m_calibrationRows = rowsOf(m_pristine, QStringLiteral("calibrations"), ids.mid(0, calibrationRecords), &ok);
        QCOMPARE(m_calibrationRows.size(), calibrationRecords);
        QCOMPARE(m_configRows.last().key, configVersions);
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("index"));
            raw.setDatabaseName(m_pristine);
            raw.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(raw);
            if (raw.open() && q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'configs_lookup'"))
                && q.next())
                m_indexPage = q.value(0).toInt() - 1;
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("index"));
        QVERIFY(m_indexPage > 0);
        QVERIFY(m_configRows.last().base >= 0); // mostly changes, as written one by one
    }

    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void damagedPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("alsoZeroed");
        for (int page = 0; page < m_pages; ++page)
            for (const char *fill : {"zeros", "0xFF", "random"})
                QTest::addRow("page %d, %s", page + 1, fill) << page << QString::fromLatin1(fill) << -1;
        // Without the index the versions are found from both ends of the table, up to a damaged page.
        for (int page = 1; page < m_pages; ++page)
            if (page != m_indexPage)
                QTest::addRow("page %d and the index, zeros", page + 1) << page << QStringLiteral("zeros") << m_indexPage;
    }

    void damagedPage()
    {
        QFETCH(int, page);
        QFETCH(QString, fill);
        QFETCH(int, alsoZeroed);
        const QString path = damagedCopy(page, fill, alsoZeroed);
        QVERIFY(!path.isEmpty());
        const bool sound = sqliteCallsSound(path);
        const QByteArray damaged = fileBytes(path);
        const int configKey = newestIntactKey(path, QStringLiteral("configs"), m_configRows);
        const int calibrationKey = newestIntactKey(path, QStringLiteral("calibrations"), m_calibrationRows);
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = path;

        MessageCapture log;
        ReadoutAppConfigDb db;
        CalConfigDb calibration;
        const QStringList critical = log.messages(QtCriticalMsg);
        const bool fileNamed =
            std::any_of(critical.begin(), critical.end(), [&](const QString &line) { return line.contains(path); });
        const QString said = critical.join(QLatin1Char('\n'));

        // The configuration: the newest version still as stored, or in memory when there is none.
        const QByteArray loaded = appConfigToJsonText(db.currentConfig());
        QCOMPARE(db.isPersistent(), configKey >= 0);
        if (db.isPersistent()) {
            QVERIFY2(m_configKeys.contains(loaded), "the file's store holds a document that was never stored");
            QCOMPARE(m_configKeys.value(loaded), configKey);
            if (configKey != configVersions) {
                QVERIFY2(!critical.isEmpty(), "an older version loaded without a word");
                QVERIFY(!(db.storeWarning() + db.versionWarning()).isEmpty());
            }
        } else {
            QVERIFY2(fileNamed, qPrintable(said));
            QVERIFY(log.contains(QStringLiteral("Starting with an in-memory store")));
            QVERIFY(db.storeWarning().contains(QStringLiteral("In-memory store")));
        }
        // The calibration: a stored record as it was, or in memory.
        const QByteArray record = qem::json::toJsonText(calibration.currentCalConfig());
        QCOMPARE(calibration.isPersistent(), calibrationKey >= 0);
        if (calibration.isPersistent()) {
            QVERIFY2(m_calibrationKeys.contains(record), "the file's store holds a record that was never stored");
            QCOMPARE(m_calibrationKeys.value(record), calibrationKey);
            if (m_calibrationKeys.value(record) != calibrationRecords)
                QVERIFY2(!critical.isEmpty(), "an older record loaded without a word");
        } else {
            QVERIFY2(fileNamed, qPrintable(said));
        }

        if (sound)
            return;
        // Damaged: said, and nothing more written into it, also after an edit and a calibration.
        QVERIFY2(fileNamed, "a damaged file used without a critical line naming it");
        QVERIFY(db.isReadOnly() || !db.isPersistent());
        QVERIFY(!db.storeWarning().isEmpty());
        db.deliver();
        calibration.deliver();
        db.setConfig(ConfigKey(configVersions + 1), documentFor(configVersions + 1));
        calibration.setCalConfig(ConfigKey(configVersions + 1), calibrationFor(configVersions + 1));
        db.flush();
        calibration.flush();
        QVERIFY2(fileBytes(path) == damaged, "written into a damaged file");
    }

    // Damaged after the opening's check passed (the index, so that listing the versions fails):
    // the read that finds it stops every write from then on.
    void damageFoundAfterOpening()
    {
        const QString path = m_dir.filePath(QStringLiteral("damaged-later.sqlite"));
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            for (int key = 1; key <= 3; ++key) {
                QVERIFY(store.insertConfig(here, QStringLiteral("default"), key, appConfigToJsonText(documentFor(key))));
                QVERIFY(store.insertConfig(here, QStringLiteral("other"), 10 + key, appConfigToJsonText(documentFor(10 + key))));
            }
        }
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = path;
        MessageCapture log;
        ReadoutAppConfigDb db;
        db.deliver();
        QVERIFY(!db.isReadOnly());
        QCOMPARE(appConfigToJsonText(db.currentConfig()), appConfigToJsonText(documentFor(3)));

        int indexPage = 0;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("index"));
            raw.setDatabaseName(path);
            raw.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(raw);
            if (raw.open() && q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'configs_lookup'"))
                && q.next())
                indexPage = q.value(0).toInt();
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("index"));
        QVERIFY(indexPage > 1);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(qint64(indexPage - 1) * pageSize));
            QCOMPARE(file.write(QByteArray(pageSize, '\0')), qint64(pageSize));
        }
        QVERIFY(markChanged(path));
        const QByteArray damaged = fileBytes(path);

        db.configSelectorChanged(ConfigIndexName(ProgramIndex(here.site, here.instance), ConfigurationName("other")));
        QCOMPARE(appConfigToJsonText(db.currentConfig()), appConfigToJsonText(documentFor(13)));
        QVERIFY(db.isReadOnly());
        QVERIFY2(log.contains(path), qPrintable(log.messages(QtCriticalMsg).join('\n')));
        QVERIFY(!db.storeWarning().isEmpty());
        db.setConfig(ConfigKey(14), documentFor(14));
        db.flush();
        QVERIFY2(fileBytes(path) == damaged, "written into a damaged file");
    }

    // Two stores of one process on one file (the configuration and the calibration store): damage
    // that one of them finds stops the other's writes too, also of a version it queued before
    // (held back by another connection's lock until the damage is known), and the window says so.
    void damageFoundByOneStoreStopsTheOther_data()
    {
        QTest::addColumn<bool>("calibrationFinds");
        QTest::newRow("the configuration store's read finds it") << false;
        QTest::newRow("the calibration store's opening finds it") << true;
    }

    void damageFoundByOneStoreStopsTheOther()
    {
        QFETCH(bool, calibrationFinds);
        const QString path = m_dir.filePath(QStringLiteral("damaged-shared-%1.sqlite").arg(calibrationFinds));
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            for (int key = 1; key <= 3; ++key) {
                QVERIFY(store.insertConfig(here, QStringLiteral("default"), key, appConfigToJsonText(documentFor(key))));
                QVERIFY(store.insertConfig(here, QStringLiteral("other"), 10 + key, appConfigToJsonText(documentFor(10 + key))));
            }
            const QByteArray record = qem::json::toJsonText(calibrationFor(1));
            store.queueCalibration(here, 1, [record] { return record; });
            QVERIFY(store.finishWrites());
        }
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = path;
        MessageCapture log;
        ReadoutAppConfigDb db;
        db.deliver();
        std::optional<CalConfigDb> calibration;
        if (!calibrationFinds) {
            calibration.emplace();
            calibration->deliver();
        }
        QVERIFY(!db.isReadOnly());

        int indexPage = 0;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'")
                               .arg(calibrationFinds ? "calibrations_lookup" : "configs_lookup")) && q.next());
            indexPage = q.value(0).toInt();
            q.finish();
            QVERIFY(indexPage > 1);
            // Held by another connection: what the other store queues now is held back.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            if (calibrationFinds)
                db.setConfig(ConfigKey(4), documentFor(4));
            else
                calibration->setCalConfig(ConfigKey(2), calibrationFor(2));
            {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(qint64(indexPage - 1) * pageSize));
                QCOMPARE(file.write(QByteArray(pageSize, '\0')), qint64(pageSize));
            }
            QVERIFY(markChanged(path));
            if (calibrationFinds) {
                calibration.emplace();
                calibration->deliver();
                QVERIFY(calibration->isReadOnly());
            } else {
                db.configSelectorChanged(ConfigIndexName(ProgramIndex(here.site, here.instance), ConfigurationName("other")));
                QCOMPARE(appConfigToJsonText(db.currentConfig()), appConfigToJsonText(documentFor(13)));
            }
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        const QByteArray damaged = fileBytes(path);

        calibration->setCalConfig(ConfigKey(20), calibrationFor(20));
        db.setConfig(ConfigKey(21), documentFor(21));
        calibration->flush();
        db.flush();
        QVERIFY2(fileBytes(path) == damaged, "written into a damaged file");
        QVERIFY(db.isReadOnly());
        QVERIFY(calibration->isReadOnly());
        // Each store says the damage once, and the version held back is named as not stored.
        const QStringList critical = log.messages(QtCriticalMsg);
        const auto said = [&](const QString &text) {
            return int(std::count_if(critical.begin(), critical.end(),
                                     [&](const QString &line) { return line.contains(path) && line.contains(text); }));
        };
        QVERIFY2(said(QStringLiteral("' is damaged (")) == 2, qPrintable(critical.join('\n')));
        QVERIFY2(said(calibrationFinds ? QStringLiteral("configuration 'default' (key 4) not stored")
                                       : QStringLiteral("calibration record (key 2) not stored")) >= 1,
                 qPrintable(critical.join('\n')));
        QTRY_VERIFY2(db.storeWarning().contains(QStringLiteral("Damaged store")), qPrintable(db.storeWarning()));
    }

    // A base whose own check is damaged still rebuilds the version after it, whose check holds.
    void baseWithADamagedCheck()
    {
        const QString path = m_dir.filePath(QStringLiteral("damaged-check.sqlite"));
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            for (int key = 1; key <= 3; ++key) {
                const QByteArray text = appConfigToJsonText(documentFor(key));
                store.queueConfig(here, QStringLiteral("default"), key, [text] { return text; });
                store.flush();
            }
            QVERIFY(store.finishWrites());
        }
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec(QStringLiteral("SELECT delta_base, CAST(document AS BLOB) FROM configs WHERE id = 2")) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QByteArray change = q.value(1).toByteArray();
            q.finish();
            change[change.size() - 1] = char(change[change.size() - 1] ^ 0x5A); // the rebuilt text's crc32
            QSqlQuery update(raw);
            update.prepare(QStringLiteral("UPDATE configs SET document = ? WHERE id = 2"));
            update.addBindValue(change);
            QVERIFY(update.exec());
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        ConfigStore store;
        QVERIFY(store.open(path));
        QString error;
        const std::optional<ConfigStore::Stored> second = store.configVersion(here, QStringLiteral("default"), 2, &error);
        QVERIFY(second && !second->problem.isEmpty());
        const ConfigStore::Readable readable = store.newestReadable(here, QStringLiteral("default"), false,
                                                                    QStringLiteral("configuration"),
                                                                    [](const QByteArray &) { return QString(); });
        QVERIFY(readable.stored);
        QCOMPARE(readable.stored->key, 3);
        QCOMPARE(readable.stored->text, appConfigToJsonText(documentFor(3)));
    }
};

QTEST_GUILESS_MAIN(tst_StoreDamage)
#include "tst_StoreDamage.moc"
