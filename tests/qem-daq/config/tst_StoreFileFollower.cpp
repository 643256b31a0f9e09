// A store file deleted, replaced or turned into a folder under a running program (the
// configuration and the calibration store of one process, as a program holds them). Deleted: a new
// store file is made at the path, with a critical line, and every version committed since is stored
// in it in order, with the selection. Someone else's file or folder at the path is never written:
// a critical line names what is held back and what the operator does, and once that is moved away
// the versions held back are stored in a new file there.

#include "MessageCapture.h"

#include <lib-common/Globals.h>
#include <qem-daq/config/CalConfigDb.h>
#include <qem-daq/config/ConfigStore.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/RecordJson.h>
#include <qem-daq/options/FrameworkOptions.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const ConfigStore::Location here{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};

BaseDeviceAppConfig documentFor(int key)
{
    BaseDeviceAppConfig doc;
    doc.auxValue = quint32(key) * 1000 + 7;
    ModularDeviceConfig &entry = doc.findDevice(DeviceIndex(0xD3, 0x10000));
    entry.enabled = true;
    entry.auxValue = quint32(key);
    doc.clearRunFlags();
    return doc;
}

CalConfig calibrationFor(int key)
{
    CalConfig config;
    CalResult r;
    r.index = DeviceIndex(0xD3, 0x10000);
    r.nCh = 2;
    BaselineStats s;
    s.mean = key;
    s.rms = 1.5;
    r.baseline.insert(0, s);
    config.results.insert(r.index, r);
    return config;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the file holds, read with a connection of its own: the keys of every table, in id order.
struct FileContent
{
    QList<int> configKeys;
    QList<int> calibrationKeys;
    QStringList selections;
};

FileContent contentOf(const QString &path)
{
    FileContent content;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("content"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            for (q.exec(QStringLiteral("SELECT config_key FROM configs ORDER BY id")); q.next();)
                content.configKeys.append(q.value(0).toInt());
            for (q.exec(QStringLiteral("SELECT config_key FROM calibrations ORDER BY id")); q.next();)
                content.calibrationKeys.append(q.value(0).toInt());
            for (q.exec(QStringLiteral("SELECT name FROM selections")); q.next();)
                content.selections.append(q.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("content"));
    return content;
}

} // namespace

class tst_StoreFileFollower : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ReadoutAppConfigDb> m_db;
    std::unique_ptr<CalConfigDb> m_calibration;

    // Both stores of a program on a new file, delivered, with key 1 stored.
    bool startProgram(const QString &name)
    {
        m_path = m_dir.filePath(name + QStringLiteral(".sqlite"));
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_path;
        m_db = std::make_unique<ReadoutAppConfigDb>();
        m_calibration = std::make_unique<CalConfigDb>();
        m_db->deliver();
        m_calibration->deliver();
        commit(1);
        return contentOf(m_path).configKeys.contains(1);
    }
    void commit(int key)
    {
        m_db->setConfig(ConfigKey(key), documentFor(key));
        m_calibration->setCalConfig(ConfigKey(key), calibrationFor(key));
        m_db->flush();
        m_calibration->flush();
    }
    void endProgram()
    {
        m_calibration.reset();
        m_db.reset();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Globals::instance().daqModule = DaqModule::Ovik2Program;
    }
    void cleanup() { endProgram(); }
    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    void deletedFileIsMadeAgainWithTheVersionsHeldBack()
    {
        QVERIFY(startProgram(QStringLiteral("deleted")));
        MessageCapture log;
        QVERIFY(QFile::remove(m_path));
        commit(2);
        commit(3);

        const FileContent content = contentOf(m_path);
        QCOMPARE(content.configKeys, (QList<int>{2, 3}));
        QCOMPARE(content.calibrationKeys, (QList<int>{2, 3}));
        QCOMPARE(content.selections, QStringList{QStringLiteral("default")});
        const QStringList critical = log.messages(QtCriticalMsg);
        QVERIFY2(critical.size() == 1 && critical.first().contains(m_path)
                     && critical.first().contains(QStringLiteral("was deleted while in use")),
                 qPrintable(critical.join('\n')));
        // Each text as committed: the first of the new file is whole, not a change to a lost one.
        ConfigStore store;
        QCOMPARE(store.openReadOnly(m_path), QString());
        const QList<ConfigStore::Stored> versions = store.configVersions(here, QStringLiteral("default"));
        QCOMPARE(versions.size(), 2);
        for (const ConfigStore::Stored &version : versions)
            QCOMPARE(version.text, appConfigToJsonText(documentFor(version.key)));
        // The program reads the file it writes.
        QCOMPARE(m_db->versionCount(QStringLiteral("default")), 2);
    }

    void foreignFileIsNeverWritten_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("another store file") << false;
        QTest::newRow("a folder") << true;
    }

    void foreignFileIsNeverWritten()
    {
        QFETCH(bool, folder);
        QVERIFY(startProgram(folder ? QStringLiteral("folder") : QStringLiteral("replaced")));
        // Someone's own store, put in place of the program's.
        const QString stranger = m_dir.filePath(QStringLiteral("stranger-%1.sqlite").arg(folder));
        {
            ConfigStore store;
            QVERIFY(store.open(stranger));
            QVERIFY(store.insertConfig(here, QStringLiteral("default"), 77, appConfigToJsonText(documentFor(77))));
        }
        const QByteArray strangerBytes = fileBytes(stranger);
        MessageCapture log;
        if (folder)
            QVERIFY(QFile::remove(m_path) && QDir().mkdir(m_path));
        else
            QVERIFY(QFile::remove(m_path) && QFile::rename(stranger, m_path));
        commit(2);
        QVERIFY(!m_db->saveCurrentAs(QStringLiteral("other")).isEmpty());
        commit(3);

        if (folder)
            QVERIFY(QFileInfo(m_path).isDir() && QDir(m_path).isEmpty());
        else
            QVERIFY2(fileBytes(m_path) == strangerBytes, "written into a file someone else put at the path");
        const QStringList critical = log.messages(QtCriticalMsg);
        const auto said = [&](const QString &held) {
            return std::any_of(critical.begin(), critical.end(), [&](const QString &line) {
                return line.contains(m_path) && line.contains(QStringLiteral("Held back: ") + held)
                    && line.contains(QStringLiteral("move that away")) && line.contains(QStringLiteral("given up"));
            });
        };
        QVERIFY2(said(QStringLiteral("configuration 'default' (key 2)")), qPrintable(critical.join('\n')));
        QVERIFY2(said(QStringLiteral("calibration record (key 2)")), qPrintable(critical.join('\n')));
        QTRY_VERIFY(!m_db->storeWarning().isEmpty());

        // The operator moves it away: what was held back is stored in a new file there.
        if (folder)
            QVERIFY(QDir().rmdir(m_path));
        else
            QVERIFY(QFile::rename(m_path, stranger));
        // At the next try, which comes after a pause of a few seconds at most.
        constexpr int nextTryMs = 30000;
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(m_path).configKeys, (QList<int>{2, 3}), nextTryMs);
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(m_path).calibrationKeys, (QList<int>{2, 3}), nextTryMs);
        m_db->flush();
        QCOMPARE(contentOf(m_path).selections, QStringList{QStringLiteral("default")});
        QCOMPARE(fileBytes(stranger), strangerBytes);
    }
};

QTEST_GUILESS_MAIN(tst_StoreFileFollower)
#include "tst_StoreFileFollower.moc"
