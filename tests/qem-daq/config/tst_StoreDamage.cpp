// A store file damaged page by page (each page zeroed, filled with 0xFF, filled with random bytes):
// the configuration and the calibration store load a version exactly as it was stored (the newest,
// or with a critical line naming the file the newest that can still be read) or run in memory with
// the critical line of a file that cannot be used. Never the defaults from the file, and nothing
// more is written into a file SQLite calls damaged; what the window shows says so.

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

    QString damagedCopy(int page, const QString &fill)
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
    }

    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void damagedPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("fill");
        for (int page = 0; page < m_pages; ++page)
            for (const char *fill : {"zeros", "0xFF", "random"})
                QTest::addRow("page %d, %s", page + 1, fill) << page << QString::fromLatin1(fill);
    }

    void damagedPage()
    {
        QFETCH(int, page);
        QFETCH(QString, fill);
        const QString path = damagedCopy(page, fill);
        QVERIFY(!path.isEmpty());
        const bool sound = sqliteCallsSound(path);
        const QByteArray damaged = fileBytes(path);
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = path;

        MessageCapture log;
        ReadoutAppConfigDb db;
        CalConfigDb calibration;
        const QStringList critical = log.messages(QtCriticalMsg);
        const bool fileNamed =
            std::any_of(critical.begin(), critical.end(), [&](const QString &line) { return line.contains(path); });
        const QString said = critical.join(QLatin1Char('\n'));

        // The configuration: a stored version as it was, or in memory.
        const QByteArray loaded = appConfigToJsonText(db.currentConfig());
        if (db.isPersistent()) {
            QVERIFY2(m_configKeys.contains(loaded), "the file's store holds a document that was never stored");
            if (m_configKeys.value(loaded) != configVersions) {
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
        if (calibration.isPersistent()) {
            QVERIFY2(m_calibrationKeys.contains(record), "the file's store holds a record that was never stored");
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
};

QTEST_GUILESS_MAIN(tst_StoreDamage)
#include "tst_StoreDamage.moc"
