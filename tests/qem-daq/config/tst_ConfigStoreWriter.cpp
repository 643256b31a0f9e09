// The store's writing thread: versions reach the file in commit order; of the versions of one name
// that queue up behind a write, the first and the newest are written (never one of another name
// dropped); a store that goes away first writes what is still pending. A file held by another
// connection (BEGIN EXCLUSIVE, beyond the busy time-out) holds versions back until it is free; a
// clean exit waits a bounded time and names each version it gives up.

#include <lib-common/DaqModule.h>
#include <qem-daq/config/ConfigStore.h>

#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QByteArray documentText(int value)
{
    return "{\"auxValue\":" + QByteArray::number(value) + '}';
}

QList<int> keysOf(const QList<ConfigStore::Stored> &versions)
{
    QList<int> keys;
    for (const ConfigStore::Stored &stored : versions)
        keys.append(stored.key);
    return keys;
}

// Queues a version of `name` that holds the writing thread inside it until release().
struct HeldVersion
{
    QSemaphore started;
    QSemaphore gate;

    HeldVersion(ConfigStore &store, const ConfigStore::Location &at, const QString &name, ConfigKey key)
    {
        store.queueConfig(at, name, key, [this, key] {
            started.release();
            gate.acquire();
            return documentText(key);
        });
        started.acquire();
    }
    void release() { gate.release(); }
};

// The texts the store reports from its writing thread.
struct Reports
{
    std::mutex mutex;
    QStringList texts;
    void add(const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        texts.append(text);
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
};

// Another connection's exclusive hold on the file: nothing else reads or writes it meanwhile.
struct ExclusiveHold
{
    explicit ExclusiveHold(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hold"));
        db.setDatabaseName(path);
        held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~ExclusiveHold() { release(); }
    void release()
    {
        if (!QSqlDatabase::contains(QStringLiteral("hold")))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("hold"), false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("hold"));
    }
    bool held = false;
};

// Ends the process with `what` unless disarmed within `seconds`: a call that never returns fails the
// test with its name, not at the suite's time-out.
class Watchdog
{
public:
    Watchdog(const char *what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_disarmed; }))
                  qFatal("%s did not return within %d s", what, seconds);
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_disarmed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_disarmed = false;
    std::thread m_thread;
};

} // namespace

class tst_ConfigStoreWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    const ConfigStore::Location m_at{DaqModule(DaqModule::Ovik2Program), QStringLiteral("local"),
                                     QStringLiteral("default")};

private slots:
    void init()
    {
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("writer-%1.sqlite").arg(++n));
    }

    void burstKeepsItsFirstAndNewestVersion()
    {
        ConfigStore store;
        QVERIFY(store.open(m_path));
        HeldVersion held(store, m_at, QStringLiteral("a"), 1); // the others queue up behind it
        for (int key = 2; key <= 100; ++key)
            store.queueConfig(m_at, QStringLiteral("a"), key, [key] { return documentText(key); });
        store.queueConfig(m_at, QStringLiteral("b"), 101, [] { return documentText(101); });
        store.queueConfig(m_at, QStringLiteral("a"), 102, [] { return documentText(102); });
        held.release();

        QCOMPARE(keysOf(store.configVersions(m_at, QStringLiteral("a"))), (QList<int>{1, 2, 102}));
        QCOMPARE(keysOf(store.configVersions(m_at, QStringLiteral("b"))), QList<int>{101});
        QCOMPARE(store.supersededVersions(), quint64(98));
        const auto b = store.latestConfig(m_at, QStringLiteral("b"));
        const auto a = store.latestConfig(m_at, QStringLiteral("a"));
        QVERIFY(b && a);
        QVERIFY(b->id < a->id); // in commit order
        QCOMPARE(a->text, documentText(102));
    }

    void busyFileHoldsTheVersionBackUntilItIsFree();
    void versionsHeldBackByABusyFileKeepTheirOrder();
    void finishGivesUpNamingEachVersion();

    void pendingVersionsAreWrittenBeforeTheStoreCloses()
    {
        {
            ConfigStore store;
            QVERIFY(store.open(m_path));
            HeldVersion held(store, m_at, QStringLiteral("a"), 1);
            store.queueConfig(m_at, QStringLiteral("a"), 2, [] { return documentText(2); });
            store.queueCalibration(m_at, 3, [] { return QByteArray("{\"results\":[]}"); });
            held.release();
        } // both still pending here
        ConfigStore store;
        QVERIFY(store.openReadOnly(m_path).isEmpty());
        QCOMPARE(keysOf(store.configVersions(m_at, QStringLiteral("a"))), (QList<int>{1, 2}));
        QCOMPARE(store.latestCalibration(m_at).value().key, ConfigKey(3));
    }
};

void tst_ConfigStoreWriter::busyFileHoldsTheVersionBackUntilItIsFree()
{
    Reports reports;
    ConfigStore store;
    store.setWriteFailureHandler([&reports](const QString &text) { reports.add(text); });
    QVERIFY(store.open(m_path));
    ExclusiveHold hold(m_path);
    QVERIFY(hold.held);
    store.queueConfig(m_at, QStringLiteral("a"), 4, [] { return documentText(4); });
    QTRY_VERIFY_WITH_TIMEOUT(!reports.all().isEmpty(), 20000);
    const QString failed = reports.all().first();
    QVERIFY2(failed.contains(QStringLiteral("configuration 'a' (key 4) not stored")), qPrintable(failed));
    hold.release();
    // Tried again without a further commit; the empty report says it is written.
    QTRY_VERIFY_WITH_TIMEOUT(reports.all().contains(QString()), 20000);
    QCOMPARE(keysOf(store.configVersions(m_at, QStringLiteral("a"))), QList<int>{4});
    QCOMPARE(reports.all().size(), 2);
}

void tst_ConfigStoreWriter::versionsHeldBackByABusyFileKeepTheirOrder()
{
    Reports reports;
    ConfigStore store;
    store.setWriteFailureHandler([&reports](const QString &text) { reports.add(text); });
    QVERIFY(store.open(m_path));
    // The writing thread holds A's try, before its insert, until the file is held and B committed:
    // B comes while A is being tried.
    QSemaphore started;
    QSemaphore gate;
    std::atomic<bool> entered{false};
    store.queueConfig(m_at, QStringLiteral("a"), 1, [&] {
        if (!entered.exchange(true)) {
            started.release();
            gate.acquire();
        }
        return documentText(1);
    });
    started.acquire();
    ExclusiveHold hold(m_path);
    QVERIFY(hold.held);
    store.queueConfig(m_at, QStringLiteral("a"), 2, [] { return documentText(2); });
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(reports.all().join('\n').contains(QStringLiteral("configuration 'a' (key 2) not stored")),
                             30000);
    QVERIFY(reports.all().first().contains(QStringLiteral("configuration 'a' (key 1) not stored")));
    {
        // Waits for a try of everything committed so far, which fails on the held file: it returns.
        Watchdog watchdog("A read while the file is held", 60);
        store.configVersions(m_at, QStringLiteral("a"));
    }
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(reports.all().contains(QString()), 20000);
    QCOMPARE(keysOf(store.configVersions(m_at, QStringLiteral("a"))), (QList<int>{1, 2}));
    const auto newest = store.latestConfig(m_at, QStringLiteral("a"));
    QVERIFY(newest);
    QCOMPARE(newest->text, documentText(2));
}

void tst_ConfigStoreWriter::finishGivesUpNamingEachVersion()
{
    Reports reports;
    {
        ConfigStore store;
        store.setWriteFailureHandler([&reports](const QString &text) { reports.add(text); });
        QVERIFY(store.open(m_path));
        ExclusiveHold hold(m_path);
        QVERIFY(hold.held);
        store.queueConfig(m_at, QStringLiteral("b"), 5, [] { return documentText(5); });
        store.queueCalibration(m_at, 6, [] { return QByteArray("{\"results\":[]}"); });
        QVERIFY(!store.finishWrites(1000));
        const QString all = reports.all().join('\n');
        QVERIFY2(all.contains(QRegularExpression(QStringLiteral("configuration 'b' \\(key 5\\) not stored: .*given up"))),
                 qPrintable(all));
        QVERIFY2(all.contains(QRegularExpression(QStringLiteral("calibration record \\(key 6\\) not stored: .*given up"))),
                 qPrintable(all));
        hold.release();
        QVERIFY(store.finishWrites(1000)); // nothing left
    }
    ConfigStore store;
    QVERIFY(store.openReadOnly(m_path).isEmpty());
    QVERIFY(store.configVersions(m_at, QStringLiteral("b")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_ConfigStoreWriter)
#include "tst_ConfigStoreWriter.moc"
