// The listing of the configuration database: what it shows, and that it never changes the file.

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/printConfigMap.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing the
// bytes before and after therefore proves nothing about a missing file, whose existence has to be
// checked separately.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads one value past the store classes, through a connection of its own. Only the first column
// of the first row is returned. A failed open, a failed statement or an empty result leaves the
// variant invalid, which toLongLong() turns into 0.
QVariant queryOnFile(const QString &path, const QString &statement)
{
    QVariant value;
    {
        // The inner block ends the life of the connection handle and the query before the name is
        // removed. Qt warns that a connection is still in use, and its queries stop working, if
        // removeDatabase() runs while either exists.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        // Read-only, so that this check cannot itself change the file whose bytes are compared
        // afterwards.
        raw.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (raw.open()) {
            QSqlQuery q(raw);
            if (q.exec(statement) && q.next())
                value = q.value(0);
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return value;
}

} // namespace

class tst_printConfigMap : public QObject
{
    Q_OBJECT

private:
    // One directory serves all the tests here, so each test uses file names of its own; only the
    // rows of versionNotStored share a file.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // The options are a process-wide object, and listsStoredConfigurations leaves its path and
    // site name in them.
    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void missingFileIsNotCreated()
    {
        // The parent directory is missing too, so the test also catches a listing that creates the
        // path on its way to opening the file.
        const QString path = m_dir.filePath(QStringLiteral("none/store.sqlite"));
        QVERIFY(configMapText(path).contains(QStringLiteral("nothing stored")));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QDir(m_dir.filePath(QStringLiteral("none"))).exists());
    }

    void unreadableFileIsReported()
    {
        const QString path = m_dir.filePath(QStringLiteral("garbage.sqlite"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A thousand 'z' bytes lack the header an SQLite file begins with, so the file exists but
        // is no database. The same bytes must still be there after the attempt.
        f.write(QByteArray(1000, 'z'));
        f.close();
        QVERIFY(configMapText(path).contains(QStringLiteral("cannot be read")));
        QCOMPARE(fileBytes(path), QByteArray(1000, 'z'));
    }

    void listsStoredConfigurations()
    {
        const QString path = m_dir.filePath(QStringLiteral("store.sqlite"));
        FrameworkOptions::instance() = FrameworkOptions();
        // The stores below are given no path or site, so the options and the program kind must be
        // set before they are constructed.
        FrameworkOptions::instance().dbPath = path;
        FrameworkOptions::instance().siteName = QStringLiteral("hall");
        Globals::instance().daqModule = DaqModule::Hov16veProgram;
        {
            // The block destroys both stores before the file is read, so nothing they still hold
            // can reach it after the reference bytes are taken.
            ReadoutAppConfigDb db;
            db.deliver();
            BaseDeviceAppConfig doc;
            doc.auxValue = 1;
            db.setConfig(4, doc);
            doc.auxValue = 2;
            db.setConfig(5, doc);
            // An empty result means the save succeeded. The quote in the name would end an SQL
            // literal put together by hand, and the %3 would be replaced if the name went through
            // chained arg() calls; line and name must come out unchanged.
            QCOMPARE(db.saveCurrentAs(QStringLiteral("it's %3")), QString());
            CalConfigDb cal;
            cal.deliver();
            CalConfig record;
            CalResult r;
            r.index = DeviceIndex(0xD8, 7);
            record.results.insert(r.index, r);
            // Key 9 differs from the configuration keys 4 and 5, so the listing's "newest key 9"
            // can only come from the calibration record.
            cal.setCalConfig(9, record);
        }
        const QByteArray before = fileBytes(path);
        const QString text = configMapText(path);
        // The second version of 'default' is kept as the change to the first.
        const QRegularExpression versions(QStringLiteral(
            "configuration 'default', 2 version\\(s\\) \\(1 whole, 1 as changes\\), (\\d+) bytes on disk, newest key 5"));
        // The byte count is captured instead of being written into the pattern, and is then
        // compared with the sum of the stored document lengths, so the test does not depend on how
        // large the saved change is.
        const QRegularExpressionMatch match = versions.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        QCOMPARE(match.captured(1).toLongLong(),
                 queryOnFile(path, QStringLiteral("SELECT SUM(length(document)) FROM configs WHERE name = 'default'"))
                     .toLongLong());
        QVERIFY2(text.contains(QStringLiteral("[selected]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("configuration 'it's %3', 1 version(s) (1 whole, 0 as changes),")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(18) hall/default")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("calibration records, 1 version(s), ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("bytes on disk, newest key 9")), qPrintable(text));
        QCOMPARE(fileBytes(path), before);
    }

    // Keys start again in every session: a key stored twice prints its newer version.
    void repeatedKeyPrintsTheNewer()
    {
        const ConfigStore::Location at{DaqModule::Hov16veProgram, QStringLiteral("hall"), QStringLiteral("default")};
        const QString path = m_dir.filePath(QStringLiteral("repeated.sqlite"));
        {
            ConfigStore store;
            QVERIFY(store.open(path));
            // The newest row of all has key 5. Asking for "default/4" must pass over it and then
            // choose {"a":2} from the two rows with key 4.
            QVERIFY(store.insertConfig(at, QStringLiteral("default"), 4, "{\"a\":1}"));
            QVERIFY(store.insertConfig(at, QStringLiteral("default"), 4, "{\"a\":2}"));
            QVERIFY(store.insertConfig(at, QStringLiteral("default"), 5, "{\"a\":3}"));
        }
        const PrintedVersion printed = storedVersionText(path, at, *qem::options::parseStoredVersionRequest("default/4"));
        QCOMPARE(printed.text, QByteArray("{\"a\":2}"));
    }

    // What is said when no version is printed; the file is never made or changed.
    void versionNotStored_data()
    {
        // The column "said" holds just the end of the message; the test puts the database path in
        // front. A request without a slash, such as "beam", names no key, and its message mentions
        // none.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such key") << "versions.sqlite" << "default/9"
                                     << "no version of configuration 'default' with key 9 for hov16ve hall/default "
                                        "(2 versions stored)";
        QTest::newRow("no such name") << "versions.sqlite" << "beam" << "no version of configuration 'beam' for hov16ve hall/default";
        QTest::newRow("no such file") << "none/versions.sqlite" << "default" << "nothing stored (no such file)";
    }
    void versionNotStored()
    {
        QFETCH(QString, file);
        QFETCH(QString, request);
        QFETCH(QString, said);
        const ConfigStore::Location at{DaqModule::Hov16veProgram, QStringLiteral("hall"), QStringLiteral("default")};
        const QString stored = m_dir.filePath(QStringLiteral("versions.sqlite"));
        // The first row to run creates the store and later rows reuse it, so the count stays at 2
        // versions, and a row run alone still finds its data.
        if (!QFile::exists(stored)) {
            ConfigStore store;
            QVERIFY(store.open(stored));
            QVERIFY(store.insertConfig(at, QStringLiteral("default"), 4, "{\"a\":1}"));
            QVERIFY(store.insertConfig(at, QStringLiteral("default"), 5, "{\"a\":2}"));
        }
        const QString path = m_dir.filePath(file);
        const QByteArray before = fileBytes(path);
        const PrintedVersion printed = storedVersionText(path, at, *qem::options::parseStoredVersionRequest(request));
        // Null, not merely empty, is what marks that no version was found.
        QVERIFY(printed.text.isNull());
        // The two-argument arg() replaces both markers in one pass, so a percent sign in the path
        // is left alone.
        QCOMPARE(printed.description, QStringLiteral("Configuration database %1: %2").arg(path, said));
        QCOMPARE(fileBytes(path), before);
        // For the row with no file both byte arrays are empty, so this is the check that shows the
        // file was not created.
        QCOMPARE(QFile::exists(path), file == QLatin1String("versions.sqlite"));
    }
};

QTEST_GUILESS_MAIN(tst_printConfigMap)
#include "tst_printConfigMap.moc"
