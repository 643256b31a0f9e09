/*
 * Checks how empty parts of a configuration's name are filled in, and what a fresh Globals object
 * holds. A program index has a site and an instance name, and a selector joins these with a
 * configuration name as site/instance/name. The cases pin down where the defaults apply: unify()
 * fills each empty half of an index by itself, whereas a selector fills the index only if both
 * halves are empty. The Globals case reads a singleton, so it relies on nothing having changed
 * that object earlier in the process.
 */
#include <lib-common/ConfigIndexName.h>
#include <lib-common/Globals.h>

#include <QMetaType>
#include <QtTest>

class tst_ConfigNames : public QObject
{
    Q_OBJECT

private slots:
    void programIndexDefault()
    {
        const ProgramIndex index;
        QCOMPARE(index.siteName, QStringLiteral("local"));
        QCOMPARE(index.instanceName, QStringLiteral("default"));
    }

    void programIndexCopyDoesNotUnify()
    {
        // Neither the constructor nor the copy fills in the empty site; it takes an explicit
        // unify(), hence the checks before and after the call.
        ProgramIndex source(QString(), QStringLiteral("beam"));
        ProgramIndex copy(source);
        QVERIFY(copy.siteName.isEmpty());
        copy.unify();
        QCOMPARE(copy.siteName, QStringLiteral("local"));
        QCOMPARE(copy.instanceName, QStringLiteral("beam"));
    }

    void unify_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("expectedSite");
        QTest::addColumn<QString>("expectedInstance");
        QTest::newRow("both empty") << QString() << QString() << "local" << "default";
        // QString("") is empty but not null, and it has to count as unset just like a null string.
        QTest::newRow("null and empty alike") << QString("") << QString() << "local" << "default";
        QTest::newRow("site only") << "hall" << QString() << "hall" << "default";
        QTest::newRow("case kept") << "LOCAL" << "Default" << "LOCAL" << "Default";
        QTest::newRow("non-empty kept") << "a" << "b" << "a" << "b";
    }

    void unify()
    {
        QFETCH(QString, site);
        QFETCH(QString, instance);
        ProgramIndex index(site, instance);
        index.unify();
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(index.siteName, "expectedSite");
        QTEST(index.instanceName, "expectedInstance");
    }

    void configurationName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << "default";
        QTest::newRow("text") << "cosmics" << "cosmics";
        QTest::newRow("blank is a name") << " " << " ";
    }

    void configurationName()
    {
        QFETCH(QString, text);
        QTEST(ConfigurationName(text).name(), "expected");
    }

    void selector_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both index names empty") << QString() << QString() << "run5" << "local/default/run5";
        // One given half is enough to keep the other from being filled, which leaves an empty
        // segment between the slashes.
        QTest::newRow("one index name empty stays") << "hall" << QString() << "run5" << "hall//run5";
        QTest::newRow("other index name empty stays") << QString() << "beam" << "x" << "/beam/x";
        // The configuration name is defaulted apart from the index, here with both index names
        // given.
        QTest::newRow("empty configuration name") << "a" << "b" << QString() << "a/b/default";
    }

    void selector()
    {
        QFETCH(QString, site);
        QFETCH(QString, instance);
        QFETCH(QString, name);
        ConfigurationName configName(name);
        const ConfigIndexName selector(ProgramIndex(site, instance), configName);
        QTEST(selector.toString(), "expected");
    }

    void selectorDefaultAndMetaType()
    {
        QCOMPARE(ConfigIndexName().toString(), QStringLiteral("local/default/default"));
        // The id lets QMetaType build, copy and destroy the type when it is known only at run
        // time, as QVariant and queued signals need.
        const int id = qRegisterMetaType<ConfigIndexName>("ConfigIndexName");
        QCOMPARE(QMetaType::typeName(id), "ConfigIndexName");
        // Default-constructs on the heap and returns an untyped pointer that the caller owns; it
        // has to go back through destroy() with the same id.
        void *built = QMetaType::create(id);
        QCOMPARE(*static_cast<ConfigIndexName *>(built), ConfigIndexName());
        QMetaType::destroy(id, built);
        const ConfigIndexName source(ProgramIndex(QStringLiteral("s"), QStringLiteral("i")), ConfigurationName(QStringLiteral("c")));
        // With a source argument, create() copy-constructs from it.
        void *copied = QMetaType::create(id, &source);
        QCOMPARE(*static_cast<ConfigIndexName *>(copied), source);
        QMetaType::destroy(id, copied);
    }

    void globalsDefaults()
    {
        Globals &g = Globals::instance();
        // Compares addresses, so instance() must hand out one object and not equal copies.
        QCOMPARE(&g, &Globals::instance());
        QCOMPARE(g.editAnyState, false);
        QCOMPARE(g.modeText, QStringLiteral("production"));
        QCOMPARE(g.configFilePath, QStringLiteral("/etc/qem-daq/common.conf"));
        // 0 is none of the values in daqModuleValues_data, so a fresh object names none of those
        // programs.
        QCOMPARE(g.daqModule.value(), 0);
        QCOMPARE(g.programIndex, ProgramIndex());
        QVERIFY(g.auxText.isEmpty());
        QCOMPARE(g.auxFlag, true);
    }

    void daqModuleValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        // The numbers are written out because they have gaps, such as 18 to 28, and a new
        // enumerator must not shift the later ones.
        QTest::newRow("kivra") << int(DaqModule::KivraProgram) << 1;
        QTest::newRow("wox-gix") << int(DaqModule::WoxGixProgram) << 16;
        QTest::newRow("wox-kib") << int(DaqModule::WoxKibProgram) << 17;
        QTest::newRow("hov16ve") << int(DaqModule::Hov16veProgram) << 18;
        QTest::newRow("ovik2") << int(DaqModule::Ovik2Program) << 28;
        QTest::newRow("yit-kib") << int(DaqModule::YitKibProgram) << 29;
    }

    void daqModuleValues()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        QCOMPARE(value, expected);
        // Adding a 32-bit field or a virtual function to DaqModule would show up here.
        QCOMPARE(sizeof(DaqModule), size_t(4));
        QVERIFY(!DaqModule(value).toStdString().empty());
    }
};

QTEST_GUILESS_MAIN(tst_ConfigNames)
#include "tst_ConfigNames.moc"
