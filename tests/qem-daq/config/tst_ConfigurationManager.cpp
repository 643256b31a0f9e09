// The configuration manager against a real store and dispatcher: save as, select, delete.

#include <lib-common/Globals.h>
#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/config/ConfigurationManager.h>
#include <qem-daq/config/ReadoutAppConfigDb.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Drives a configuration manager, a store on a temporary SQLite file and a dispatcher through the
// life of a named configuration. The dispatcher sits in the middle: commits go from it to the
// store, and a selection made at the manager comes back through it to both subscribers. The order
// of calls matters: subscribe first, then give the manager its store, then deliver, because the
// store keeps nothing that is committed before its delivery. The options and the module are
// process-wide, so they are set before the first store is built.
class tst_ConfigurationManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
        QVERIFY(m_dir.isValid());
        FrameworkOptions::instance() = FrameworkOptions();
        FrameworkOptions::instance().dbPath = m_dir.filePath(QStringLiteral("manager.sqlite"));
        Globals::instance().daqModule = DaqModule::WoxGixProgram;
    }

    void cleanupTestCase() { FrameworkOptions::instance() = FrameworkOptions(); }

    // A manager without setConfigDb() has no names and answers each operation with an error text.
    // An empty string means success throughout, so a non-empty one is the refusal.
    void withoutStore()
    {
        ConfigurationManager manager;
        QVERIFY(manager.configurationNames().isEmpty());
        QVERIFY(!manager.selectConfiguration(QStringLiteral("x")).isEmpty());
        QVERIFY(!manager.saveConfigurationAs(QStringLiteral("x")).isEmpty());
        QVERIFY(!manager.deleteConfiguration(QStringLiteral("x")).isEmpty());
    }

    void saveSelectDelete()
    {
        ReadoutAppConfigDispatcher dispatcher;
        ReadoutAppConfigDb db;
        ConfigurationManager manager;
        dispatcher.subscribeConfig(&db);
        dispatcher.subscribeCS(&db);
        dispatcher.subscribeCS(&manager);
        QSignalSpy listed(&manager, &ConfigurationManager::configurationListChanged);
        manager.setConfigDb(&db);
        // Handing over the store announces the list once, without a delivery.
        QCOMPARE(listed.count(), 1);
        QCOMPARE(manager.currentSelector()->configName.name(), QStringLiteral("default"));
        db.deliver();

        BaseDeviceAppConfig tuned;
        tuned.clearRunFlags(); // as committed outside a run (the store delivers no run flag)
        tuned.auxValue = 4;
        dispatcher.setConfig(tuned);

        QCOMPARE(manager.saveConfigurationAs(QStringLiteral("beam")), QString());
        QCOMPARE(manager.configurationNames(), (QStringList{QStringLiteral("beam"), QStringLiteral("default")}));
        QVERIFY(listed.count() >= 2);
        // Saving switches to the new name, through the dispatcher, for every selector subscriber.
        QCOMPARE(manager.currentSelector()->configName.name(), QStringLiteral("beam"));
        QCOMPARE(db.configSelector().configName.name(), QStringLiteral("beam"));
        QCOMPARE(dispatcher.getConfigSelector()->configName.name(), QStringLiteral("beam"));

        tuned.auxValue = 5;
        dispatcher.setConfig(tuned);
        // Saving as "beam" wrote its first version with 4; this commit of 5 goes to the selected
        // name and is its second.
        QCOMPARE(db.versions(QStringLiteral("beam")).size(), 2);

        QVERIFY(!manager.saveConfigurationAs(QStringLiteral("a/b")).isEmpty());
        QVERIFY(!manager.selectConfiguration(QStringLiteral("unknown")).isEmpty());
        QVERIFY(!manager.deleteConfiguration(QStringLiteral("beam")).isEmpty()); // selected

        QCOMPARE(manager.selectConfiguration(QStringLiteral("default")), QString());
        // "default" still holds 4, its last commit before the switch; the 5 went to "beam" alone.
        QCOMPARE(dispatcher.getAppConfigCache().auxValue, quint32(4));
        QCOMPARE(manager.currentSelector()->configName.name(), QStringLiteral("default"));

        // The same call was refused above while "beam" was selected; it succeeds now that
        // "default" is.
        QCOMPARE(manager.deleteConfiguration(QStringLiteral("beam")), QString());
        QCOMPARE(manager.configurationNames(), QStringList{QStringLiteral("default")});
    }
};

QTEST_GUILESS_MAIN(tst_ConfigurationManager)
#include "tst_ConfigurationManager.moc"
