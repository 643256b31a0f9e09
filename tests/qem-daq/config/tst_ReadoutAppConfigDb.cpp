// The configuration store on a real SQLite file: delivery after the wiring, nothing stored before
// it, versions kept across restarts and processes (in commit order, compressed, none lost at the
// end), names as plain data, unusable files left alone, read-only files used read-only, failed
// writes reported, run flags of a stored configuration cleared.

#include "MessageCapture.h"
#include "ReadOnlyPath.h"

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/config/RecordJson.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <memory>

namespace {

// Documents as they are committed outside a run: every run flag clear (the defaults set the RC
// trigger's run enable, and the store delivers no document with a run flag).
BaseDeviceAppConfig documentWith(quint32 value)
{
    BaseDeviceAppConfig doc;
    doc.clearRunFlags();
    doc.auxValue = value;
    // The device number needs more than 32 bits, so a store that narrowed it would not give back
    // an equal document. The quotes in the text below do the same check for text pasted into SQL
    // or JSON.
    auto &entry = doc.findDevice(DeviceIndex(0xD0, 0xABCDEF0123ULL));
    entry.enabled = true;
    entry.auxText = QStringLiteral("board text with 'quotes' and \"more\"");
    return doc;
}

// A document of `boards` boards that each carry a 64-channel calibration result.
BaseDeviceAppConfig largeDocument(int boards)
{
    BaseDeviceAppConfig doc;
    doc.clearRunFlags();
    for (int b = 0; b < boards; ++b) {
        ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD3, 0x10000 + b));
        entry.enabled = true;
        for (int ch = 0; ch < 64; ++ch) {
            BaselineStats s;
            s.auxCount = 1000;
            // Makes each mean distinct, so mixed-up boards or channels would show: board 3,
            // channel 5 gets 105.03. With 64 boards the board's part stays below 1.
            s.mean = 100.0 + ch + b * 0.01;
            s.rms = 1.25;
            entry.calResult.baseline.insert(ch, s);
            entry.calResult.thrOffsets.insert(ch, 0.5 * ch);
        }
    }
    return doc;
}

// Runs `statements` on the file through a connection of its own.
bool execOnFile(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        // The block ends the life of the connection object and its queries before
        // removeDatabase(), which Qt requires; otherwise it warns that the connection is still in
        // use.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
        ok = raw.open();
        for (const QString &statement : statements) {
            QSqlQuery q(raw);
            // After the first failure the remaining statements are skipped and the result stays
            // false.
            ok = ok && q.exec(statement);
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

// Returns the first column of the first row, or an invalid QVariant if the file cannot be opened,
// the statement fails or there is no row. A caller's toString() then gives an empty text and
// toInt() gives 0, so a comparison with a real value fails.
QVariant queryOnFile(const QString &path, const QString &statement)
{
    QVariant value;
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        raw.setDatabaseName(path);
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

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A dispatcher and a store wired as the router does it.
struct Wired
{
    // Members are destroyed in reverse order, so the store goes first, while the dispatcher it is
    // subscribed to still exists.
    ReadoutAppConfigDispatcher dispatcher;
    std::unique_ptr<ReadoutAppConfigDb> db;

    // Only subscribes and does not deliver. Each test calls deliver() itself, because what happens
    // before that call is part of what is tested.
    Wired() : db(std::make_unique<ReadoutAppConfigDb>())
    {
        dispatcher.subscribeConfig(db.get());
        dispatcher.subscribeCS(db.get());
    }
};

// One "process" of the two-process test: loads, reports what it loaded, commits a new value.
int runStoreChild(char **argv)
{
    // The application gets the program name alone, without the child's own arguments. It keeps a
    // reference to argc, so the variable has to outlive it.
    int argc = 1;
    QCoreApplication app(argc, argv);
    FrameworkOptions::instance().dbPath = QString::fromLocal8Bit(argv[2]);
    // Must be the module that init() sets in the parent, since configurations are kept per program
    // kind and the parent reads the child's versions afterwards.
    Globals::instance().daqModule = DaqModule::Ovik2Program;
    Wired w;
    w.db->deliver();
    // Printed before the commit below, so the parent sees what the previous process left and not
    // the value of this one.
    QTextStream(stdout) << "loaded " << w.dispatcher.getAppConfigCache().auxValue << '\n';
    w.dispatcher.setConfig(documentWith(QString::fromLocal8Bit(argv[3]).toUInt()));
    // A store that fell back to memory would still deliver and accept the commit; the exit code 3
    // tells the parent so.
    return w.db->isPersistent() ? 0 : 3;
}

} // namespace

// Each test function works on a file of its own. The options and the module are process-wide and
// read by the store's constructor, so a test changes them before it builds a store. Most tests use
// nested blocks as sessions: leaving the block destroys the store, which first writes what is
// queued, and the next store then starts from the file alone.
class tst_ReadoutAppConfigDb : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    DaqModule m_savedKind;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
        qRegisterMetaType<ConfigKey>("ConfigKey");
        qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
        QVERIFY(m_dir.isValid());
        m_savedKind = Globals::instance().daqModule;
    }

    // Qt Test calls this before each test function and each data row. The fresh options undo what
    // the previous one set, and the counter gives a folder that does not exist yet, so stores
    // start from nothing and have to create it.
    void init()
    {
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1/qem-daq.sqlite").arg(++n));
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_path;
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }

    void cleanupTestCase()
    {
        FrameworkOptions::instance() = FrameworkOptions();
        Globals::instance().daqModule = m_savedKind;
    }

    void identityFromCommandLine()
    {
        FrameworkOptions::instance().siteName = QStringLiteral("hall-b");
        FrameworkOptions::instance().instanceName = QStringLiteral("2");
        FrameworkOptions::instance().configName = QStringLiteral("beam");
        ReadoutAppConfigDb db;
        QCOMPARE(db.programConfigIndex.programType, DaqModule(DaqModule::Ovik2Program));
        QCOMPARE(db.programConfigIndex.configIndexName.programIndex,
                 ProgramIndex(QStringLiteral("hall-b"), QStringLiteral("2")));
        QCOMPARE(db.programConfigIndex.configIndexName.configName.name(), QStringLiteral("beam"));
        QVERIFY(db.isPersistent());
        QCOMPARE(db.databasePath(), m_path);
        QVERIFY(QFile::exists(m_path)); // directory and file made
    }

    void defaultFiles()
    {
        // An empty path selects the default location. The test mode of QStandardPaths redirects
        // it, so the user's own data folder is not involved, and it is switched off again at the
        // end.
        FrameworkOptions::instance().dbPath.clear();
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(ConfigStore::configuredPath().endsWith(QStringLiteral("/qem-daq/qem-daq.sqlite")));
        FrameworkOptions::instance().simulate = QStringLiteral("2");
        QVERIFY(ConfigStore::configuredPath().endsWith(QStringLiteral("/qem-daq/qem-daq-sim-2.sqlite")));
        // A path given explicitly wins over the simulation's file name, which is still set at this
        // point.
        FrameworkOptions::instance().dbPath = m_path;
        QCOMPARE(ConfigStore::configuredPath(), m_path);
        FrameworkOptions::instance().simulate.clear();
        QStandardPaths::setTestModeEnabled(false);
    }

    // Each simulated board set keeps its own file, so boards of an earlier set never wait in it.
    void simulationFilePerBoardSet_data()
    {
        QTest::addColumn<QString>("simulate");
        QTest::addColumn<QString>("file");
        QTest::newRow("count") << "2" << "qem-daq-sim-2.sqlite";
        // The count is read as a number, so 03 and 3 share one file.
        QTest::newRow("count, leading zero") << "03" << "qem-daq-sim-3.sqlite";
        QTest::newRow("list") << "89:1A,89:2B" << "qem-daq-sim-89-1a_89-2b.sqlite";
        // The list is brought to one form before it is used as a name: blanks dropped, lower case,
        // sorted, a dash for the colon and an underscore between boards. This row and the one
        // before it therefore share a file.
        QTest::newRow("list in another order") << "89:2b, 89:1a" << "qem-daq-sim-89-1a_89-2b.sqlite";
        QTest::newRow("two kinds") << "E5:2B,E4:1A" << "qem-daq-sim-e4-1a_e5-2b.sqlite";
        QStringList many;
        for (int serial = 1; serial <= 64; ++serial)
            many << QStringLiteral("D8:%1").arg(serial, 0, 16);
        // The empty file column stands for a name that is checked by pattern: a list this long
        // would make an unwieldy file name, so 12 hex digits take its place.
        QTest::newRow("64 boards: a hash") << many.join(QLatin1Char(',')) << "";
    }

    void simulationFilePerBoardSet()
    {
        QFETCH(QString, simulate);
        QFETCH(QString, file);
        const QString name = ConfigStore::simulationFileName(simulate);
        if (file.isEmpty())
            QVERIFY2(QRegularExpression(QStringLiteral("^qem-daq-sim-list-[0-9a-f]{12}\\.sqlite$")).match(name).hasMatch(),
                     qPrintable(name));
        else
            QCOMPARE(name, file);
        QVERIFY(ConfigStore::simulationFileName(QStringLiteral("1")) != ConfigStore::simulationFileName(QStringLiteral("2")));
    }

    void deliveryIsQueuedAndCommitsEvenUnchanged()
    {
        Wired w;
        QSignalSpy config(&w.dispatcher, &BaseConfigDispatcher::configChanged);
        QSignalSpy selector(&w.dispatcher, &BaseConfigDispatcher::switch_to_config);
        // Called twice on purpose: one delivery must come of it, as the count of 1 below shows.
        w.db->scheduleFirstDelivery();
        w.db->scheduleFirstDelivery();
        // Nothing may happen within the call itself; the delivery waits for the event loop, which
        // QTRY_VERIFY runs.
        QCOMPARE(config.count(), 0);
        QVERIFY(!w.db->isDelivered());
        QTRY_VERIFY(w.db->isDelivered());
        // Gives a second queued delivery the chance to run, so that the count below would show it.
        QCoreApplication::processEvents();
        // The default document equals the dispatcher's cache and is committed all the same.
        QCOMPARE(config.count(), 1);
        // The first commit gets key 0, and later ones count up from there.
        QCOMPARE(w.dispatcher.getConfigKey(), ConfigKey(0));
        QCOMPARE(selector.count(), 1);
        QCOMPARE(selector.at(0).at(0).value<ConfigIndexName>(), w.db->configSelector());
        // The delivered document went back to the store and is its first version.
        QCOMPARE(w.db->versions(QStringLiteral("default")).size(), 1);
    }

    void nothingStoredBeforeDelivery()
    {
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(5));
        }
        Wired w;
        // Two versions by now, the delivered default and the 5. Comparing with this count later
        // shows whether anything was written.
        const int versions = w.db->versions(QStringLiteral("default")).size();
        // The dispatcher's own cache (and an edit made before the delivery) must not reach the file.
        w.dispatcher.setConfig(documentWith(6));
        // Two ways to send a document to the store before the delivery: an edit, then the cache
        // sent again. Neither may add a version or replace the 5 held by the store.
        w.dispatcher.sendCache();
        QCOMPARE(w.db->versions(QStringLiteral("default")).size(), versions);
        QCOMPARE(w.db->currentConfig().auxValue, quint32(5));

        w.db->deliver();
        QCOMPARE(w.dispatcher.getAppConfigCache().auxValue, quint32(5)); // the stored one wins
        // The delivered document comes back to the store as a commit; being equal to the stored
        // one, it adds no version.
        QCOMPARE(w.db->versions(QStringLiteral("default")).size(), versions);
    }

    void committedConfigurationSurvivesRestart()
    {
        const BaseDeviceAppConfig doc = documentWith(77);
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(doc);
            w.dispatcher.sendCache(); // unchanged: no second version
        }
        Wired w;
        // The constructor has already loaded the stored document; deliver() is needed only to pass
        // it on.
        QVERIFY(w.db->currentConfig() == doc);
        QSignalSpy config(&w.dispatcher, &BaseConfigDispatcher::configChanged);
        w.db->deliver();
        QCOMPARE(config.count(), 1);
        QVERIFY(w.dispatcher.getAppConfigCache() == doc);
        const auto versions = w.db->versions(QStringLiteral("default"));
        QCOMPARE(versions.size(), 2); // the first start's default and the commit, both kept
        QVERIFY(versions.at(1).savedAt.isValid());
        QCOMPARE(versions.at(1).key, ConfigKey(1));
    }

    // The test program starts itself again with --store-child, which main() hands to
    // runStoreChild(). The first child finds no file and prints the auxValue of the default
    // document; the second prints the 11 that the first one committed.
    void twoProcessesInTurn()
    {
        const QString self = QCoreApplication::applicationFilePath();
        for (const auto &[value, expectLoaded] : {std::pair{QStringLiteral("11"), QStringLiteral("loaded 33307")},
                                                 std::pair{QStringLiteral("12"), QStringLiteral("loaded 11")}}) {
            QProcess child;
            child.start(self, {QStringLiteral("--store-child"), m_path, value});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed(), expectLoaded);
        }
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig().auxValue, quint32(12));
        // One version for the default delivered by the first child and one for each child's
        // commit. The second child's delivery was unchanged and added none.
        QCOMPARE(db.versions(QStringLiteral("default")).size(), 3);
    }

    void unusableFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage bytes") << QStringLiteral("garbage");
        QTest::newRow("short garbage") << QStringLiteral("short");
        QTest::newRow("another program's database") << QStringLiteral("foreign");
        QTest::newRow("newer schema") << QStringLiteral("newer");
    }

    // Puts a file in place that the store cannot use and compares its bytes and the folder's
    // listing before and after a whole session. The listing catches side files, such as a journal,
    // that would leave the database itself unchanged.
    void unusableFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (kind == QLatin1String("garbage") || kind == QLatin1String("short")) {
            QByteArray bytes = "this is not a database\n";
            // The short kind keeps just these 23 bytes, less than the header of an SQLite file;
            // the other one grows by 4096 random bytes.
            if (kind == QLatin1String("garbage"))
                for (int i = 0; i < 4096; ++i)
                    bytes.append(char(QRandomGenerator::global()->bounded(256)));
            QFile f(m_path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            if (kind == QLatin1String("foreign")) {
                // A valid database without the store's own tables, so being able to open it is not
                // enough to use it.
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE foo (a INTEGER)")));
            } else {
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")));
                // A schema above the 3 that this store writes. The table looks familiar, but the
                // layout behind it is unknown, so the file must not be touched.
                QVERIFY(q.exec(QStringLiteral("INSERT INTO qem_meta VALUES ('schema', '99')")));
            }
            q.finish();
            other.close();
            // Lets go of the handle before the connection is removed, as Qt requires.
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        }
        const QByteArray before = fileBytes(m_path);
        const QStringList filesBefore = QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files);

        MessageCapture capture;
        {
            Wired w;
            QVERIFY(!w.db->isPersistent());
            QVERIFY(capture.messages(QtCriticalMsg).join('\n').contains(m_path));
            // The session works in memory.
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(3));
            // In memory the store counts as usual: the delivered default and the commit.
            QCOMPARE(w.db->versions(QStringLiteral("default")).size(), 2);
            QCOMPARE(w.db->saveCurrentAs(QStringLiteral("other")), QString());
        }
        // Compared after the block, when the store is gone, so a write made while closing would be
        // noticed too.
        QCOMPARE(fileBytes(m_path), before);
        QCOMPARE(QDir(QFileInfo(m_path).absolutePath()).entryList(QDir::Files), filesBefore);
    }

    void namesAreStoredAsPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\"");
        // Ends a string literal and drops the table if the name is pasted into a statement instead
        // of being bound as a value.
        QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE configs; --");
        // Both characters are wildcards of SQL's LIKE.
        QTest::newRow("percent and underscore") << QStringLiteral("100%_like");
        // Would be replaced if the name passed through QString::arg().
        QTest::newRow("placeholders") << QStringLiteral("a%1b%2");
        QTest::newRow("unicode and spaces") << QStringLiteral("Strahl \u03a9 \u2013 test");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        // The longest name allowed; badNamesAreRefused has the row with one character more.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('n'));
    }

    void namesAreStoredAsPlainText()
    {
        QFETCH(QString, name);
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(21));
            QCOMPARE(w.db->saveCurrentAs(name), QString());
            QVERIFY(w.db->configurationNames().contains(name));
            // Saving under a name writes one version there and does not select it, which is why
            // the selector is sent separately below.
            QCOMPARE(w.db->versions(name).size(), 1);
            // A similar name is another name.
            QCOMPARE(w.db->versions(name + QLatin1Char(' ')).size(), 0);
            w.db->configSelectorChanged(ConfigIndexName(ProgramIndex(), ConfigurationName(name)));
            w.dispatcher.setConfig(documentWith(22));
            // The commit of 22 follows the selection. versions() is called without a flush here,
            // so its answer has to include commits that are still queued.
            QCOMPARE(w.db->versions(name).size(), 2);
        }
        Wired w; // the selection was kept, and the tables are all there
        QCOMPARE(w.db->configSelector().configName.name(), name);
        QCOMPARE(w.db->currentConfig().auxValue, quint32(22));
        QStringList expected{QStringLiteral("default"), name};
        // The names come back sorted, and some rows sort before "default", for instance 100%_like.
        expected.sort();
        QCOMPARE(w.db->configurationNames(), expected);
        QVERIFY(w.db->versions(QStringLiteral("default")).size() >= 1);
    }

    void badNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("plus") << QStringLiteral("a+b");
        QTest::newRow("hash") << QStringLiteral("a#b");
        QTest::newRow("empty") << QString();
        QTest::newRow("65 characters") << QString(65, QLatin1Char('n'));
        QTest::newRow("tab") << QStringLiteral("a\tb");
        QTest::newRow("newline") << QStringLiteral("a\nb");
        QTest::newRow("escape") << QStringLiteral("a\x1b[31m");
    }

    // Tries the same name on the three ways into the store: saving, removing and selecting. After
    // all of them the list and the selection must be what they were.
    void badNamesAreRefused()
    {
        QFETCH(QString, name);
        Wired w;
        w.db->deliver();
        QVERIFY(!w.db->saveCurrentAs(name).isEmpty());
        QVERIFY(!w.db->removeConfiguration(name).isEmpty());
        MessageCapture capture;
        w.db->configSelectorChanged(ConfigIndexName(ProgramIndex(), ConfigurationName(name)));
        QCOMPARE(w.db->configurationNames(), QStringList{QStringLiteral("default")});
        QCOMPARE(w.db->configSelector().configName.name(), QStringLiteral("default"));
        // A name is refused aloud, with the reason (an empty one means no selection at all).
        QVERIFY2(name.isEmpty() || capture.contains(QStringLiteral("Configuration selection refused: invalid name")),
                 qPrintable(capture.messages(QtWarningMsg).join('\n')));
    }

    void badCommandLineNameStartsInMemory()
    {
        // The slash makes the name invalid. The store then works in memory under "default" and
        // does not even create the file, so a mistyped option leaves no trace on disk.
        FrameworkOptions::instance().configName = QStringLiteral("../etc");
        MessageCapture capture;
        ReadoutAppConfigDb db;
        QVERIFY(!db.isPersistent());
        QVERIFY(!capture.messages(QtCriticalMsg).isEmpty());
        QVERIFY(!QFile::exists(m_path));
        QCOMPARE(db.configSelector().configName.name(), QStringLiteral("default"));
    }

    // Follows three names through one session. "default" gets 1, which is saved as "b", and then
    // 2; selecting "b" brings back 1. Selecting the unknown "c" creates it from the document held
    // at that moment.
    void selectionSwitchesAndIsRemembered()
    {
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(1));
            QCOMPARE(w.db->saveCurrentAs(QStringLiteral("b")), QString());
            // A switch loads the stored configuration of that name and hands it to the dispatcher.
            w.dispatcher.setConfig(documentWith(2));
            QSignalSpy listed(w.db.get(), &AbstractConfigDb::configurationListChanged);
            w.dispatcher.configSelectorChanged(ConfigIndexName(ProgramIndex(), ConfigurationName(QStringLiteral("b"))));
            QCOMPARE(w.db->configSelector().configName.name(), QStringLiteral("b"));
            QCOMPARE(w.dispatcher.getAppConfigCache().auxValue, quint32(1));

            // A new name starts from the configuration held and appears at once.
            w.dispatcher.configSelectorChanged(ConfigIndexName(ProgramIndex(), ConfigurationName(QStringLiteral("c"))));
            QVERIFY(w.db->configurationNames().contains(QStringLiteral("c")));
            QCOMPARE(w.db->versions(QStringLiteral("c")).size(), 1);
            QVERIFY(listed.count() >= 1);

            // Another program index is not this store's business.
            w.db->configSelectorChanged(
                ConfigIndexName(ProgramIndex(QStringLiteral("x"), QStringLiteral("y")), ConfigurationName(QStringLiteral("b"))));
            // The selector above names program index x, y, while this store runs under the default
            // one. It is ignored although a configuration "b" exists here.
            QCOMPARE(w.db->configSelector().configName.name(), QStringLiteral("c"));
        }
        {
            ReadoutAppConfigDb db;
            // The selection is stored as well: without a name on the command line the next start
            // takes the last one selected.
            QCOMPARE(db.configSelector().configName.name(), QStringLiteral("c"));
        }
        // A name on the command line goes before the remembered "c". "default" still holds the 2
        // committed last before the switch.
        FrameworkOptions::instance().configName = QStringLiteral("default");
        ReadoutAppConfigDb db;
        QCOMPARE(db.currentConfig().auxValue, quint32(2));
    }

    // The selected configuration cannot be removed, and neither can a name that does not exist.
    // "old" can go because saving under it did not select it.
    void removeConfiguration()
    {
        Wired w;
        w.db->deliver();
        QCOMPARE(w.db->saveCurrentAs(QStringLiteral("old")), QString());
        QVERIFY(!w.db->removeConfiguration(QStringLiteral("default")).isEmpty()); // the selected one
        QVERIFY(!w.db->removeConfiguration(QStringLiteral("never")).isEmpty());
        QCOMPARE(w.db->removeConfiguration(QStringLiteral("old")), QString());
        QCOMPARE(w.db->configurationNames(), QStringList{QStringLiteral("default")});
    }

    void unreadableVersionFallsBackToTheOneBefore()
    {
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(8));
        }
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(m_path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            // Copies the identity of a stored row, so the new row belongs to the same
            // configuration and is its newest version. Its document lacks the closing brace, and
            // its value would have the wrong type as well.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, "
                                          "saved_at, document) SELECT program_kind, site, instance, name, 9, "
                                          "saved_at, '{\"auxValue\": \"many\"' FROM configs LIMIT 1")));
            q.finish();
            raw.close();
            raw = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        }
        MessageCapture capture;
        ReadoutAppConfigDb db;
        // The store goes back to the version with 8 instead of starting from the defaults, and the
        // unreadable one is reported as critical.
        QCOMPARE(db.currentConfig().auxValue, quint32(8));
        QVERIFY(capture.messages(QtCriticalMsg).join('\n').contains(QStringLiteral("cannot be read")));
    }

    void versionsAreWrittenInCommitOrderAndNoneIsLostAtTheEnd()
    {
        {
            Wired w;
            w.db->deliver();
            // Key 0 belongs to the delivered default, so 100 gets key 1 and the last value, 139,
            // gets key 40.
            for (quint32 value = 100; value < 140; ++value)
                w.dispatcher.setConfig(documentWith(value));
        } // gone at once: what is still queued is written first
        Wired w;
        QCOMPARE(w.db->currentConfig().auxValue, quint32(139));
        const QList<ConfigStore::Stored> versions = w.db->versions(QStringLiteral("default"));
        // Asks only that there are several versions, that the newest is the last commit and that
        // the keys rise strictly. It does not demand all 41.
        QVERIFY(versions.size() >= 2);
        QCOMPARE(versions.last().key, ConfigKey(40));
        for (int i = 1; i < versions.size(); ++i)
            QVERIFY(versions.at(i - 1).key < versions.at(i).key);
    }

    void documentsAreStoredCompressed()
    {
        // 64 boards with 64 channels each give 4096 baselines and as many offsets, enough
        // repetition for the size check below to mean something.
        const BaseDeviceAppConfig doc = largeDocument(64);
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(doc);
        }
        // Read through a connection of its own after the store has closed, so this is the content
        // of the file and not what the store remembers.
        QCOMPARE(queryOnFile(m_path, QStringLiteral("SELECT value FROM qem_meta WHERE key = 'schema'")).toString(),
                 QStringLiteral("3"));
        QCOMPARE(queryOnFile(m_path, QStringLiteral("SELECT typeof(document) FROM configs ORDER BY id DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("blob"));
        const int stored =
            queryOnFile(m_path, QStringLiteral("SELECT length(document) FROM configs ORDER BY id DESC LIMIT 1")).toInt();
        // The blob has to be smaller than a tenth of the JSON text. On failure the message shows
        // the stored size.
        QVERIFY2(stored < appConfigToJsonText(doc).size() / 10, qPrintable(QString::number(stored)));
        Wired w;
        QVERIFY(w.db->currentConfig() == doc);
    }

    void storeOfTheFirstSchemaLoadsAndIsKept()
    {
        // The text becomes part of an SQL literal below, so its single quotes are doubled;
        // documentWith() puts some into auxText.
        const QString text = QString::fromUtf8(
            QJsonDocument(appConfigToJson(documentWith(55))).toJson(QJsonDocument::Compact)).replace('\'', "''");
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        // Builds the file by hand in the layout of schema 1, where the document is plain text. The
        // site and instance in the last statement are those of a store started without options, so
        // that it finds the row.
        QVERIFY(execOnFile(m_path, {
            QStringLiteral("CREATE TABLE qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
            QStringLiteral("INSERT INTO qem_meta (key, value) VALUES ('schema', '1')"),
            QStringLiteral("CREATE TABLE configs (id INTEGER PRIMARY KEY AUTOINCREMENT, program_kind INTEGER NOT NULL, "
                           "site TEXT NOT NULL, instance TEXT NOT NULL, name TEXT NOT NULL, config_key INTEGER NOT NULL, "
                           "saved_at TEXT NOT NULL, document TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE selections (program_kind INTEGER NOT NULL, site TEXT NOT NULL, instance TEXT NOT "
                           "NULL, name TEXT NOT NULL, PRIMARY KEY (program_kind, site, instance))"),
            QStringLiteral("CREATE TABLE calibrations (id INTEGER PRIMARY KEY AUTOINCREMENT, program_kind INTEGER NOT "
                           "NULL, site TEXT NOT NULL, instance TEXT NOT NULL, config_key INTEGER NOT NULL, saved_at TEXT "
                           "NOT NULL, record TEXT NOT NULL)"),
            QStringLiteral("INSERT INTO configs (program_kind, site, instance, name, config_key, saved_at, document) "
                           "VALUES (%1, 'local', 'default', 'default', 5, '2026-01-02T03:04:05.000Z', '%2')")
                .arg(qint32(DaqModule::Ovik2Program))
                .arg(text),
        }));
        {
            Wired w;
            QVERIFY(w.db->isPersistent());
            // An older schema must not make the store fall back to read-only use, since the commit
            // below has to reach the file.
            QVERIFY(!w.db->isReadOnly());
            QCOMPARE(w.db->currentConfig().auxValue, quint32(55));
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(56));
        }
        Wired w;
        const QList<ConfigStore::Stored> versions = w.db->versions(QStringLiteral("default"));
        QCOMPARE(versions.size(), 2); // the old text and the commit
        // The store gives back the JSON text for either form, so a row written by the old schema
        // reads like one written today.
        QCOMPARE(appConfigFromJson(QJsonDocument::fromJson(versions.first().text).object())->auxValue,
                 quint32(55));
        QCOMPARE(w.db->currentConfig().auxValue, quint32(56));
    }

    void readOnlyFolderIsUsedReadOnly()
    {
        {
            Wired w;
            w.db->deliver();
            w.dispatcher.setConfig(documentWith(61));
        }
        const QString folder = QFileInfo(m_path).absolutePath();
        const QByteArray before = fileBytes(m_path);
        // Declared before the store, so the folder stays read-only until the store is gone,
        // including anything it does while closing.
        ReadOnlyPath readOnly(folder);
        // File permissions may not bind a privileged user; the test would then check nothing, so
        // it is skipped.
        if (!readOnly.isReadOnly())
            QSKIP("this system cannot make a folder read-only");
        MessageCapture capture;
        Wired w;
        // Persistent means that the file is in use, not that it can be written; the second call
        // tells the two apart.
        QVERIFY(w.db->isPersistent());
        QVERIFY(w.db->isReadOnly());
        QCOMPARE(w.db->currentConfig().auxValue, quint32(61)); // the stored configurations load
        QVERIFY(capture.messages(QtWarningMsg).join('\n').contains(m_path));
        // A read-only store is a warning. Critical is kept for a file that cannot be used or a
        // write that failed.
        QVERIFY(capture.messages(QtCriticalMsg).isEmpty());
        QVERIFY(w.db->storeWarning().contains(QStringLiteral("read-only"), Qt::CaseInsensitive));

        w.db->deliver();
        QCOMPARE(w.dispatcher.getAppConfigCache().auxValue, quint32(61));
        w.dispatcher.setConfig(documentWith(62)); // used, not kept
        QCOMPARE(w.db->currentConfig().auxValue, quint32(62));
        QVERIFY(!w.db->saveCurrentAs(QStringLiteral("other")).isEmpty());
        // Finishes anything that is still queued, so a late write would show in the comparison of
        // the bytes.
        w.db->flush();
        QCOMPARE(fileBytes(m_path), before);
    }

    void failedWriteIsCriticalAndReported()
    {
        Wired w;
        w.db->deliver();
        // Ends the writes of the delivery while the folder is still writable, so that the failure
        // below belongs to the commit of 71 alone.
        w.db->flush();
        QSignalSpy warning(w.db.get(), &AbstractConfigDb::storeWarningChanged);
        {
            ReadOnlyPath readOnly(QFileInfo(m_path).absolutePath());
            if (!readOnly.isReadOnly())
                QSKIP("this system cannot make a folder read-only");
            MessageCapture capture;
            w.dispatcher.setConfig(documentWith(71));
            w.db->flush();
            // The warning may arrive through the event loop, so the test waits for it instead of
            // reading the count at once.
            QTRY_COMPARE(warning.count(), 1);
            QVERIFY(warning.at(0).at(0).toString().contains(QStringLiteral("not stored")));
            QVERIFY(capture.messages(QtCriticalMsg).join('\n').contains(QStringLiteral("not stored")));
        }
        // Writable again: the next commit stores the newest document.
        w.dispatcher.setConfig(documentWith(72));
        // versions() covers commits that are still queued, so no flush is needed before the newest
        // text is read.
        QCOMPARE(appConfigFromJson(QJsonDocument::fromJson(w.db->versions(QStringLiteral("default")).last().text)
                                       .object())
                     ->auxValue,
                 quint32(72));
    }

    void runFlagsOfAStoredConfigurationAreCleared()
    {
        BaseDeviceAppConfig running = documentWith(81);
        running.setRunFlags();
        QVERIFY(running.isRun());
        {
            Wired w;
            w.db->deliver();
            // The dispatcher passes the run flags on and the store keeps them; the clearing is
            // left to the next load, which the second session checks.
            w.dispatcher.setConfig(running);
        }
        MessageCapture capture;
        Wired w;
        // Already clear before the delivery, so nothing that reads the store early sees a running
        // configuration.
        QVERIFY(!w.db->currentConfig().isRun());
        QVERIFY(capture.messages(QtWarningMsg).join('\n').contains(QStringLiteral("'default'")));
        QSignalSpy config(&w.dispatcher, &BaseConfigDispatcher::configChanged);
        w.db->deliver();
        QCOMPARE(config.count(), 1);
        const BaseDeviceAppConfig delivered = config.at(0).at(1).value<BaseDeviceAppConfig>();
        QVERIFY(!delivered.isRun());
        QCOMPARE(delivered.auxValue, quint32(81));
        // The cleared document is the newest stored version.
        const QList<ConfigStore::Stored> versions = w.db->versions(QStringLiteral("default"));
        // Clearing changed the document, so its delivery is a commit with a new key. The next
        // start finds the clean version and not the one with the flags.
        QCOMPARE(versions.last().key, w.dispatcher.getConfigKey());
        QVERIFY(!appConfigFromJson(QJsonDocument::fromJson(versions.last().text).object())->isRun());
    }

    void deliveredDocumentCarriesNoRunFlag_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("fresh store: the defaults") << false;
        QTest::newRow("a version stored from the defaults") << true;
    }

    // The defaults switch the RC trigger's run enable on; the first document the boards get must
    // not carry it, from a fresh store or from a version stored with it.
    void deliveredDocumentCarriesNoRunFlag()
    {
        QFETCH(bool, stored);
        // Looks at the common part and at each board entry, since a flag left in a single board
        // would be enough to start it.
        const auto carriesRunFlag = [](const BaseDeviceAppConfig &doc) {
            bool any = doc.commonConfig.run || doc.commonConfig.runEn || doc.commonConfig.kibCoreConfig.rcTrig.runEn;
            for (const ModularDeviceConfig &entry : doc.deviceConfigs)
                any = any || entry.run || entry.runEn || entry.kibCoreConfig.rcTrig.runEn;
            return any;
        };
        if (stored) {
            BaseDeviceAppConfig defaults;
            defaults.auxValue = 91;
            defaults.findDevice(DeviceIndex(0xE3, 0x7)).enabled = true;
            // Makes sure that the stored document really carries a flag; otherwise this row would
            // pass without showing anything.
            QVERIFY(carriesRunFlag(defaults));
            // Lives until the end of this block, so its commit is in the file before the next
            // store opens it.
            Wired before; // a process that stored it so
            before.db->deliver();
            before.dispatcher.setConfig(defaults);
        }
        Wired w;
        QSignalSpy config(&w.dispatcher, &BaseConfigDispatcher::configChanged);
        w.db->deliver();
        QCOMPARE(config.count(), 1);
        const BaseDeviceAppConfig delivered = config.at(0).at(1).value<BaseDeviceAppConfig>();
        QVERIFY(!carriesRunFlag(delivered));
        // Only the flags may be cleared; the other values arrive as stored, 91 here, or as the
        // defaults from a fresh store.
        QCOMPARE(delivered.auxValue, stored ? quint32(91) : BaseDeviceAppConfig().auxValue);
        // A board found later starts from the template: without a run flag either.
        w.dispatcher.setDeviceList({{DeviceIndex(0xE3, 0x8), DeviceIndexEnabled(DeviceIndex(0xE3, 0x8), true)}});
        QVERIFY(!carriesRunFlag(w.dispatcher.getAppConfigCache()));
        // The cleared document is stored as the newest version.
        const QList<ConfigStore::Stored> versions = w.db->versions(QStringLiteral("default"));
        QVERIFY(!versions.isEmpty());
        // The parsed record is dereferenced directly, so the newest stored text must be readable
        // as a configuration.
        QVERIFY(!carriesRunFlag(*appConfigFromJson(QJsonDocument::fromJson(versions.last().text).object())));
    }
};

// Written out instead of using the Qt Test macro, because the child mode must be recognised before
// anything else: runStoreChild() makes its own QCoreApplication, and a process may have only one
// at a time.
int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--store-child") == 0)
        return runStoreChild(argv);
    QCoreApplication app(argc, argv);
    tst_ReadoutAppConfigDb test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ReadoutAppConfigDb.moc"
