// What the configuration store refuses at opening, and what it says: a folder where the file should
// be, a file where its folder should be, a file that cannot be read or written, a database without
// a schema version. A refused file is left as it is and the session runs in memory; a file that
// only cannot be written is used read-only. A version that cannot be written at once is reported.
// The tests run as root too: what root cannot write is made so (ReadOnlyPath), the unreadable file
// is opened as user "nobody"; where neither can be done the case is skipped, saying why.

#include "MessageCapture.h"
#include "ReadOnlyPath.h"

#include <qem-daq/config/ConfigStore.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

const ConfigStore::Location here{DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")};

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database with the system's meta table but no schema version in it.
bool writeStoreWithoutSchema(const QString &path)
{
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        done = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE qem_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return done;
}

// Root reads every file: for as long as it lives the process is user "nobody" (able to go back).
struct AsNobody
{
    AsNobody() { changed = ::geteuid() == 0 && ::setresuid(65534, 65534, 0) == 0; }
    ~AsNobody()
    {
        if (changed)
            [[maybe_unused]] const int back = ::setresuid(0, 0, 0);
    }
    bool changed = false;
};

// Whether other users may pass through every folder above `path` (a TMPDIR of mode 0700 bars them).
bool othersPassTo(const QString &path)
{
    QDir dir(QFileInfo(path).absolutePath());
    do {
        if (!QFileInfo(dir.path()).permission(QFileDevice::ExeOther))
            return false;
    } while (dir.cdUp());
    return true;
}

} // namespace

class tst_ConfigStoreOpen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("store-%1/qem-daq.sqlite").arg(++n));
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    }

    void refusedFileIsLeftAloneAndTheSessionRunsInMemory_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("not a regular file");
        QTest::newRow("a file for its folder") << QStringLiteral("file for folder")
                                               << QStringLiteral("its directory cannot be created");
        QTest::newRow("cannot be read") << QStringLiteral("unreadable") << QStringLiteral("the file cannot be read");
        QTest::newRow("no schema version") << QStringLiteral("no schema") << QStringLiteral("the file has no schema version");
    }

    void refusedFileIsLeftAloneAndTheSessionRunsInMemory()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QString path = m_path;
        std::unique_ptr<QTemporaryDir> reachable;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("file for folder")) {
            QFile file(QFileInfo(path).absolutePath() + QStringLiteral("/in-the-way"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = file.fileName() + QStringLiteral("/qem-daq.sqlite");
        } else if (kind == QLatin1String("unreadable")) {
            // "nobody" must find the file: where a folder above the temporary one bars other users,
            // the file goes into a folder of its own in /tmp.
            QString top = m_dir.path();
            if (!othersPassTo(top)) {
                reachable = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/qem-store-open-XXXXXX"));
                if (!reachable->isValid() || !othersPassTo(reachable->path()))
                    QSKIP(qPrintable(QStringLiteral("no folder that user nobody can reach: '%1' and /tmp are closed "
                                                    "to other users")
                                         .arg(QFileInfo(top).absolutePath())));
                top = reachable->path();
                path = reachable->filePath(QStringLiteral("qem-daq.sqlite"));
            }
            QVERIFY(writeStoreWithoutSchema(path));
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            // Its folders open to anyone, so that "nobody" finds the file but cannot read it.
            for (const QString &folder : {top, QFileInfo(path).absolutePath()})
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        } else {
            QVERIFY(writeStoreWithoutSchema(path));
        }
        const QByteArray before = fileBytes(path);

        MessageCapture capture;
        ConfigStore store;
        {
            std::unique_ptr<AsNobody> nobody;
            if (kind == QLatin1String("unreadable")) {
                nobody = std::make_unique<AsNobody>();
                if (QFileInfo(path).isReadable())
                    QSKIP("a file without read permission is read here");
            }
            QVERIFY(!store.open(path));
        }
        QVERIFY(!store.isPersistent());
        const QString critical = capture.messages(QtCriticalMsg).join('\n');
        QVERIFY2(critical.contains(QStringLiteral("Configuration database '%1' cannot be used: %2").arg(path, reason)),
                 qPrintable(critical));
        QVERIFY2(critical.contains(QStringLiteral("Starting with an in-memory store")), qPrintable(critical));
        // The session keeps its versions in memory; the file stays as it was.
        QVERIFY(store.insertConfig(here, QStringLiteral("default"), 3, "{\"auxValue\":3}"));
        QCOMPARE(store.latestConfig(here, QStringLiteral("default"))->text, QByteArray("{\"auxValue\":3}"));
        QCOMPARE(fileBytes(path), before);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void fileThatCannotBeWrittenIsUsedReadOnly()
    {
        {
            ConfigStore store;
            QVERIFY(store.open(m_path));
            QVERIFY(store.insertConfig(here, QStringLiteral("default"), 4, "{\"auxValue\":4}"));
        }
        const QByteArray before = fileBytes(m_path);
        ReadOnlyPath readOnly(m_path);
        if (!readOnly.isReadOnly())
            QSKIP("this system cannot make a file read-only");
        MessageCapture capture;
        ConfigStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.isReadOnly());
        QCOMPARE(store.readOnlyReason(), QStringLiteral("the file cannot be written"));
        const QString warning = capture.messages(QtWarningMsg).join('\n');
        QVERIFY2(warning.contains(QStringLiteral("Configuration database '%1' is read-only (the file cannot be written)")
                                      .arg(m_path)),
                 qPrintable(warning));
        QCOMPARE(store.latestConfig(here, QStringLiteral("default"))->text, QByteArray("{\"auxValue\":4}"));
        QCOMPARE(fileBytes(m_path), before);
    }

    void missingFileIsNotMadeForReading()
    {
        ConfigStore store;
        QCOMPARE(store.openReadOnly(m_path), QStringLiteral("no such file"));
        QVERIFY(!store.isPersistent());
        QVERIFY(!QFileInfo::exists(m_path));
    }

    void versionThatCannotBeWrittenAtOnceIsReported()
    {
        ConfigStore store;
        QStringList reports;
        store.setWriteFailureHandler([&reports](const QString &text) { reports.append(text); });
        QVERIFY(store.open(m_path));
        QVERIFY(store.insertConfig(here, QStringLiteral("default"), 5, "{\"auxValue\":5}"));
        {
            ReadOnlyPath readOnly(QFileInfo(m_path).absolutePath());
            if (!readOnly.isReadOnly())
                QSKIP("this system cannot make a folder read-only");
            MessageCapture capture;
            QVERIFY(!store.insertConfig(here, QStringLiteral("saved"), 6, "{\"auxValue\":6}"));
            QCOMPARE(reports.size(), 1);
            QVERIFY2(reports.first().startsWith(QStringLiteral("Configuration database '%1': configuration 'saved' "
                                                               "(key 6) not stored: ")
                                                    .arg(m_path)),
                     qPrintable(reports.first()));
            QVERIFY(capture.messages(QtCriticalMsg).contains(reports.first()));
        }
        QVERIFY(!store.latestConfig(here, QStringLiteral("saved")));
        QCOMPARE(store.latestConfig(here, QStringLiteral("default"))->text, QByteArray("{\"auxValue\":5}"));
    }
};

QTEST_GUILESS_MAIN(tst_ConfigStoreOpen)
#include "tst_ConfigStoreOpen.moc"
