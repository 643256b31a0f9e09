// How the configuration store keeps versions, on real SQLite files: a long random history reads
// back byte for byte (kept mostly as changes, whole at intervals); stores of the first and second
// schema load as they are and their rows are not rewritten; a version whose base is damaged, or
// whose change row names another base of the same length, is skipped as a damaged one; invalid UTF-8 in a stored text makes the version unreadable; a kill -9
// during writes loses no version whose write had finished.

#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/ConfigVersionEncoder.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/config/StoredDocumentCodec.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

const ConfigStore::Location here{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};

// Documents as they are committed outside a run: every run flag clear (the store delivers no
// document with one).
BaseDeviceAppConfig documentWith(quint32 value, int boards = 2)
{
    BaseDeviceAppConfig doc;
    doc.auxValue = value;
    for (int b = 0; b < boards; ++b) {
        ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD3, 0x10000 + b));
        entry.enabled = true;
        entry.auxValue = value + quint32(b);
    }
    doc.clearRunFlags();
    return doc;
}

QByteArray textWith(quint32 value, int boards = 2)
{
    return appConfigToJsonText(documentWith(value, boards));
}

// Runs `statements` on the file through a connection of its own; the first column of the last row.
QVariant onFile(const QString &path, const QStringList &statements)
{
    QVariant value;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        if (raw.open()) {
            for (const QString &statement : statements) {
                QSqlQuery q(raw);
                if (!q.exec(statement)) {
                    qWarning() << statement << q.lastError().text();
                    value = QVariant();
                    break;
                }
                if (q.next())
                    value = q.value(0);
            }
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return value;
}

// Every row of the configs table as it is in the file.
QList<QVariantList> configRows(const QString &path)
{
    QList<QVariantList> rows;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        if (raw.open()) {
            QSqlQuery q(raw);
            q.exec(QStringLiteral("SELECT id, config_key, saved_at, typeof(document), CAST(document AS BLOB) "
                                  "FROM configs ORDER BY id"));
            while (q.next())
                rows.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

// A store as the first (text) or second (zlib) schema wrote it, with versions 1 to 3 of "default".
void writeOldStore(const QString &path, int schema)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList statements = {
        QStringLiteral("CREATE TABLE qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        QStringLiteral("INSERT INTO qem_meta (key, value) VALUES ('schema', '%1')").arg(schema),
        QStringLiteral("CREATE TABLE configs (id INTEGER PRIMARY KEY AUTOINCREMENT, program_kind INTEGER NOT NULL, "
                       "site TEXT NOT NULL, instance TEXT NOT NULL, name TEXT NOT NULL, config_key INTEGER NOT NULL, "
                       "saved_at TEXT NOT NULL, document TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX configs_lookup ON configs (program_kind, site, instance, name, id)"),
        QStringLiteral("CREATE TABLE selections (program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT "
                       "NULL, name TEXT NOT NULL, PRIMARY KEY (program_kind, site, instance))"),
        QStringLiteral("CREATE TABLE calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT, program_kind INTEGER NOT "
                       "NULL, site TEXT NOT NULL, instance TEXT NOT NULL, config_key INTEGER NOT NULL, saved_at TEXT "
                       "NOT NULL, record TEXT NOT NULL)"),
    };
    for (quint32 value = 1; value <= 3; ++value) {
        const QByteArray text = textWith(value);
        const QString document = schema == 1 ? QStringLiteral("CAST(X'%1' AS TEXT)").arg(QLatin1String(text.toHex()))
                                             : QStringLiteral("X'%1'").arg(QLatin1String(qCompress(text, 1).toHex()));
        statements.append(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, "
                                         "saved_at, document) VALUES (%1, 'local', 'default', 'default', %2, "
                                         "'2026-01-02T03:04:05.000Z', %3)")
                              .arg(qint32(DaqModule::Ovik2Program))
                              .arg(value)
                              .arg(document));
    }
    onFile(path, statements);
}

struct Wired
{
    ReadoutAppConfigDispatcher dispatcher;
    ReadoutAppConfigDb db;

    Wired() { dispatcher.subscribeConfig(&db); }
};

// The child of the kill test: commits documents without end, and after each one whose write has
// finished (flush returned) says so on its standard output.
int runWriterChild(char **argv)
{
    int argc = 1;
    QCoreApplication app(argc, argv);
    FrameworkOptions::instance().dbPath = QString::fromLocal8Bit(argv[2]);
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    Wired w;
    w.db.deliver();
    QTextStream out(stdout);
    for (quint32 value = QString::fromLocal8Bit(argv[3]).toUInt();; ++value) {
        w.dispatcher.setConfig(documentWith(value, 16));
        if (value % 3 == 0)
            continue; // left to the writer: may be written, or not, when the kill comes
        w.db.flush();
        out << "stored " << value << Qt::endl;
    }
}

} // namespace

class tst_ConfigStoreVersions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
        qRegisterMetaType<ConfigKey>("ConfigKey");
        QVERIFY(m_dir.isValid());
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }

    void init()
    {
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1/qem-daq.sqlite").arg(++n));
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_path;
    }

    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void longRandomHistoryReadsBackByteForByte()
    {
        QRandomGenerator random(3030);
        QList<QByteArray> texts;
        {
            ConfigStore store;
            QVERIFY(store.open(m_path));
            BaseDeviceAppConfig doc = documentWith(0, 8);
            for (int version = 0; version < 300; ++version) {
                // A run (flags set, then cleared), an edited value, now and then a board more.
                switch (random.bounded(4)) {
                case 0:
                    doc.setRunFlags();
                    break;
                case 1:
                    doc.clearRunFlags();
                    break;
                case 2:
                    doc.deviceConfigs[DeviceIndex(0xD3, 0x10000 + random.bounded(8))].auxValue = random.generate();
                    break;
                default:
                    doc.findDevice(DeviceIndex(0xD3, 0x20000 + random.bounded(1000))).auxText =
                        QString::number(random.generate64(), 36);
                }
                const QByteArray text = appConfigToJsonText(doc);
                texts.append(text);
                store.queueConfig(here, QStringLiteral("default"), version, [text] { return text; });
                if (random.bounded(3) == 0)
                    store.flush(); // else some wait and are written together
            }
            // A burst keeps its first and newest version only: what was kept is compared.
        }
        ConfigStore store;
        QVERIFY(store.open(m_path));
        const QList<ConfigStore::Stored> versions = store.configVersions(here, QStringLiteral("default"));
        QVERIFY(versions.size() > 100);
        int changes = 0;
        for (const ConfigStore::Stored &version : versions) {
            QVERIFY2(version.problem.isEmpty(), qPrintable(version.problem));
            QVERIFY2(version.text == texts.at(version.key), qPrintable(QString::number(version.key)));
            QVERIFY(version.changeStep >= 0 && version.changeStep < ConfigVersionEncoder::wholeEvery);
            changes += version.changeStep > 0;
            // Each version on its own, as a start reads it.
            const auto single = store.latestConfig(here, QStringLiteral("default"), version.id + 1);
            QVERIFY(single && single->id == version.id);
            QCOMPARE(single->text, version.text);
        }
        QCOMPARE(versions.last().key, ConfigKey(299));
        QVERIFY2(changes > versions.size() / 2, qPrintable(QString::number(changes)));
        // Whole again at intervals: no chain is longer than the interval.
        QVERIFY(onFile(m_path, {QStringLiteral("SELECT MAX(delta_step) FROM configs")}).toInt()
                < ConfigVersionEncoder::wholeEvery);
    }

    void oldStoreLoadsAndIsNotRewritten_data()
    {
        QTest::addColumn<int>("schema");
        QTest::newRow("schema 1 (text)") << 1;
        QTest::newRow("schema 2 (zlib)") << 2;
    }

    void oldStoreLoadsAndIsNotRewritten()
    {
        QFETCH(int, schema);
        writeOldStore(m_path, schema);
        const QList<QVariantList> before = configRows(m_path);
        QCOMPARE(before.size(), 3);
        {
            // Read-only first (a listing): loads without the new columns and changes nothing.
            ConfigStore store;
            QCOMPARE(store.openReadOnly(m_path), QString());
            const QList<ConfigStore::Stored> versions = store.configVersions(here, QStringLiteral("default"));
            QCOMPARE(versions.size(), 3);
            for (quint32 value = 1; value <= 3; ++value)
                QCOMPARE(versions.at(int(value) - 1).text, textWith(value));
            QCOMPARE(onFile(m_path, {QStringLiteral("SELECT value FROM qem_meta WHERE key = 'schema'")}).toInt(), schema);
        }
        {
            Wired w;
            QCOMPARE(w.db.currentConfig(), documentWith(3));
            w.db.deliver();
            w.dispatcher.setConfig(documentWith(4));
            w.dispatcher.setConfig(documentWith(5));
        }
        // The old rows as they were; the new versions are changes, the first to the old newest.
        const QList<QVariantList> after = configRows(m_path);
        QCOMPARE(after.mid(0, 3), before);
        QCOMPARE(onFile(m_path, {QStringLiteral("SELECT value FROM qem_meta WHERE key = 'schema'")}).toInt(), 3);
        QCOMPARE(onFile(m_path, {QStringLiteral("SELECT COUNT(*) FROM configs WHERE delta_step IS NULL")}).toInt(), 3);
        QCOMPARE(onFile(m_path, {QStringLiteral("SELECT delta_base FROM configs ORDER BY id LIMIT 1 OFFSET 3")}),
                 before.last().first());
        Wired w;
        QCOMPARE(w.db.currentConfig(), documentWith(5));
        const QList<ConfigStore::Stored> versions = w.db.versions(QStringLiteral("default"));
        QCOMPARE(versions.size(), 5);
        for (int i = 0; i < versions.size(); ++i)
            QCOMPARE(versions.at(i).text, textWith(quint32(i + 1)));
    }

    void versionWithADamagedBaseIsSkipped()
    {
        {
            Wired w;
            w.db.deliver();
            for (quint32 value = 1; value <= 4; ++value) {
                w.dispatcher.setConfig(documentWith(value));
                w.db.flush();
            }
        }
        // Versions: the delivery, then 1 to 4, each a change to the one before. Damage 3's row:
        // 4 (whose base it is) cannot be read either, so 2 is loaded.
        QCOMPARE(onFile(m_path, {QStringLiteral("SELECT COUNT(*) FROM configs WHERE delta_base IS NOT NULL")}).toInt(), 4);
        onFile(m_path, {QStringLiteral("UPDATE configs SET document = substr(document, 1, length(document) - 2) "
                                       "WHERE config_key = (SELECT config_key FROM configs ORDER BY id DESC LIMIT 1 "
                                       "OFFSET 1)")});
        MessageCapture capture;
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig().auxValue, quint32(2));
        const QStringList critical = capture.messages(QtCriticalMsg);
        QCOMPARE(critical.size(), 2);
        QVERIFY2(critical.at(0).contains(QStringLiteral("base")), qPrintable(critical.at(0)));
        QVERIFY2(critical.at(1).contains(QStringLiteral("cannot be read")), qPrintable(critical.at(1)));
    }

    void damagedChainIsNamed_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<quint32>("loaded");
        // The newest version's base made itself, or a row that is gone (then the delivery's loads).
        QTest::newRow("base not earlier") << QStringLiteral("UPDATE configs SET delta_base = id WHERE id = NEWEST")
                                          << QStringLiteral("its base (id NEWEST) is not an earlier version") << 1u;
        QTest::newRow("base missing") << QStringLiteral("DELETE FROM configs WHERE id = BASE")
                                      << QStringLiteral("its base version (id BASE) is missing") << BaseDeviceAppConfig().auxValue;
    }

    void damagedChainIsNamed()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        QFETCH(quint32, loaded);
        {
            Wired w;
            w.db.deliver();
            for (quint32 value = 1; value <= 2; ++value) {
                w.dispatcher.setConfig(documentWith(value));
                w.db.flush();
            }
        }
        const qint64 newest = onFile(m_path, {QStringLiteral("SELECT MAX(id) FROM configs")}).toLongLong();
        const qint64 base = onFile(m_path, {QStringLiteral("SELECT delta_base FROM configs WHERE id = %1").arg(newest)})
                                .toLongLong();
        QVERIFY(base > 0 && base < newest);
        const auto ids = [&](QString text) {
            return text.replace(QStringLiteral("NEWEST"), QString::number(newest))
                .replace(QStringLiteral("BASE"), QString::number(base));
        };
        onFile(m_path, {ids(damage)});
        ConfigStore store;
        QCOMPARE(store.openReadOnly(m_path), QString());
        const QList<ConfigStore::Stored> versions = store.configVersions(here, QStringLiteral("default"));
        QVERIFY(!versions.isEmpty());
        QCOMPARE(versions.last().id, newest);
        QVERIFY(versions.last().text.isNull());
        QCOMPARE(versions.last().problem, ids(problem));
        // The program loads the newest readable version and says why not the newer one.
        MessageCapture capture;
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig().auxValue, loaded);
        QVERIFY2(capture.messages(QtCriticalMsg).join('\n').contains(ids(problem)),
                 qPrintable(capture.messages(QtCriticalMsg).join('\n')));
    }

    void changeOnAnotherBaseOfItsLengthIsSkipped_data()
    {
        // Which version's link is pointed at the first version: 0 the newest, 1 the one before it.
        QTest::addColumn<int>("linkFromNewest");
        QTest::newRow("the newest version's link") << 0;
        // Only the text read is checked: the wrong text on the way shows there, and is traced.
        QTest::newRow("a link on the way to the newest") << 1;
    }

    void changeOnAnotherBaseOfItsLengthIsSkipped()
    {
        QFETCH(int, linkFromNewest);
        // Versions of one length: the second edits the document's value, the next ones a board's.
        BaseDeviceAppConfig first = documentWith(1);
        BaseDeviceAppConfig second = first;
        second.auxValue = 2;
        BaseDeviceAppConfig third = second;
        third.deviceConfigs[DeviceIndex(0xD3, 0x10000)].auxValue = 5;
        BaseDeviceAppConfig newest = third;
        newest.deviceConfigs[DeviceIndex(0xD3, 0x10001)].auxValue = 6;
        QCOMPARE(appConfigToJsonText(first).size(), appConfigToJsonText(newest).size());
        {
            Wired w;
            w.db.deliver();
            for (const BaseDeviceAppConfig &doc : {first, second, third, newest}) {
                w.dispatcher.setConfig(doc);
                w.db.flush();
            }
        }
        const auto rowFromNewest = [&](int back) {
            return onFile(m_path, {QStringLiteral("SELECT id FROM configs ORDER BY id DESC LIMIT 1 OFFSET %1").arg(back)})
                .toLongLong();
        };
        const qint64 damaged = rowFromNewest(linkFromNewest);
        QCOMPARE(onFile(m_path, {QStringLiteral("SELECT delta_base FROM configs WHERE id = %1").arg(damaged)}).toLongLong(),
                 rowFromNewest(linkFromNewest + 1));
        const int damagedKey = onFile(m_path, {QStringLiteral("SELECT config_key FROM configs WHERE id = %1").arg(damaged)}).toInt();
        // Pointed at the first: its script would rebuild a document never committed.
        onFile(m_path, {QStringLiteral("UPDATE configs SET delta_base = %1 WHERE id = %2").arg(rowFromNewest(3)).arg(damaged)});
        MessageCapture capture;
        {
            // The newest version's own problem names the row that caused it.
            ConfigStore store;
            QCOMPARE(store.openReadOnly(m_path), QString());
            const auto read = store.latestConfig(here, QStringLiteral("default"));
            QVERIFY(read && read->text.isNull());
            QVERIFY2(read->problem.contains(linkFromNewest == 0 ? QStringLiteral("check")
                                                                : QStringLiteral("(key %1,").arg(damagedKey)),
                     qPrintable(read->problem));
        }
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig(), linkFromNewest == 0 ? third : second);
        const QString critical = capture.messages(QtCriticalMsg).join('\n');
        QVERIFY2(critical.contains(QStringLiteral("(key %1,").arg(damagedKey)) && critical.contains(QStringLiteral("check")),
                 qPrintable(critical));
        // The window is told that the version shown is not the newest stored one.
        QVERIFY(db.versionWarning().contains(QStringLiteral("cannot be read")));
    }

    void invalidUtf8MakesAVersionUnreadable_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("form");
        // "é" as a stray continuation: C3 28 is no UTF-8.
        const QByteArray text = textWith(9).replace("\"auxText\":\"\"", "\"auxText\":\"\xc3\x28\"");
        QVERIFY(text.contains("\xc3\x28"));
        QTest::newRow("whole frame") << QStringLiteral("X'%1'").arg(QLatin1String(StoredDocumentCodec::encodeWhole(text).toHex()))
                                     << QStringLiteral("0");
        QTest::newRow("text of the first schema")
            << QStringLiteral("CAST(X'%1' AS TEXT)").arg(QLatin1String(text.toHex())) << QStringLiteral("NULL");
    }

    void invalidUtf8MakesAVersionUnreadable()
    {
        QFETCH(QString, document);
        QFETCH(QString, form);
        {
            Wired w;
            w.db.deliver();
            w.dispatcher.setConfig(documentWith(8));
        }
        onFile(m_path, {QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, "
                                       "document, delta_base, delta_step) SELECT program_kind, site, instance, name, "
                                       "9, saved_at, %1, NULL, %2 FROM configs LIMIT 1")
                            .arg(document, form)});
        MessageCapture capture;
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig(), documentWith(8)); // the one before, not an altered copy
        QVERIFY2(capture.messages(QtCriticalMsg).join('\n').contains(QStringLiteral("key 9")),
                 qPrintable(capture.messages(QtCriticalMsg).join('\n')));
    }

    void killDuringWritesLosesNothingAcknowledged()
    {
        QRandomGenerator random(9);
        QList<quint32> acknowledged;
        quint32 next = 1;
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--writer-child"), m_path, QString::number(next)});
            QVERIFY(child.waitForStarted());
            // Killed at a random moment once it has stored a few.
            const int wanted = 3 + random.bounded(10);
            int seen = 0;
            QByteArray pending;
            while (seen < wanted) {
                QVERIFY(child.waitForReadyRead(30000));
                pending += child.readAllStandardOutput();
                seen = pending.count('\n');
            }
            QTest::qWait(random.bounded(20));
            child.kill();
            QVERIFY(child.waitForFinished());
            pending += child.readAllStandardOutput();
            for (const QByteArray &line : pending.split('\n'))
                if (line.startsWith("stored "))
                    acknowledged.append(line.mid(7).toUInt());
            next = acknowledged.last() + 1000;
        }
        ConfigStore store;
        QVERIFY(store.open(m_path));
        QMap<quint32, QByteArray> stored;
        for (const ConfigStore::Stored &version : store.configVersions(here, QStringLiteral("default"))) {
            QVERIFY2(version.problem.isEmpty(), qPrintable(version.problem));
            const auto doc = appConfigFromJson(QJsonDocument::fromJson(version.text).object());
            QVERIFY(doc);
            stored.insert(doc->auxValue, version.text);
        }
        for (quint32 value : acknowledged) {
            QVERIFY2(stored.contains(value), qPrintable(QString::number(value)));
            QCOMPARE(stored.value(value), textWith(value, 16));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--writer-child") == 0)
        return runWriterChild(argv);
    QCoreApplication app(argc, argv);
    tst_ConfigStoreVersions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ConfigStoreVersions.moc"
