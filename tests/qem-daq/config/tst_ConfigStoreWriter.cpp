// The store's writing thread: versions reach the file in commit order; of the versions of one name
// that queue up behind a write, the first and the newest are written (never one of another name
// dropped); a store that goes away first writes what is still pending.

#include <lib-common/DaqModule.h>
#include <qem-daq/config/ConfigStore.h>

#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(tst_ConfigStoreWriter)
#include "tst_ConfigStoreWriter.moc"
