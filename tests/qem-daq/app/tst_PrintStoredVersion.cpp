// A run's record read back: after a real run of qem-ovik2, --print-config NAME[/KEY] prints a
// stored version of its store file byte for byte as the store rebuilds it (a change on its base),
// and the program then starts as usual. The real binary under QProcess.

#include "IsolatedEnvironment.h"
#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <lib-common/DaqModule.h>
#include <qem-daq/config/ConfigStore.h>

#include <QProcess>
#include <QtTest>

#include <csignal>

class tst_PrintStoredVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsTheRebuiltText_data();
    void printsTheRebuiltText();

private:
    ProgramProcess m_program{QStringLiteral("qem-ovik2")};
    QList<ConfigStore::Stored> m_versions; // of 'default', oldest first, as the store rebuilds them
};

void tst_PrintStoredVersion::initTestCase()
{
    // One run: its versions (run flags set, then cleared) are kept as changes to the ones before.
    QVERIFY2(m_program.start({"--no-gui", "--simulate", "1"}), qPrintable(m_program.log()));
    RcTestClient rc;
    QVERIFY(rc.connectTo(m_program.rcPort()));
    QVERIFY2(rc.pollStatusState(QStringLiteral("Ready")), qPrintable(m_program.log().right(4000)));
    rc.sendStart(QStringLiteral("print"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Running")));
    rc.sendStop(QStringLiteral("print"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Ready")));
    QCOMPARE(m_program.endCleanly(), QString());

    ConfigStore store;
    QCOMPARE(store.openReadOnly(m_program.dbPath()), QString());
    m_versions = store.configVersions({DaqModule::Ovik2Program, QStringLiteral("local"), QStringLiteral("default")},
                                      QStringLiteral("default"));
    QVERIFY(m_versions.size() >= 3);
    for (const ConfigStore::Stored &version : m_versions)
        QVERIFY2(version.problem.isEmpty(), qPrintable(version.problem));
}

void tst_PrintStoredVersion::printsTheRebuiltText_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("expected"); // index into the versions, from the newest back
    QTest::addColumn<bool>("running"); // the version holds the run flags
    QTest::newRow("the newest: the run stopped") << "default" << 0 << false;
    QTest::newRow("the run's version by its key") << "default/%1" << 1 << true;
}

void tst_PrintStoredVersion::printsTheRebuiltText()
{
    QFETCH(QString, request);
    QFETCH(int, expected);
    QFETCH(bool, running);
    const ConfigStore::Stored version = m_versions.at(m_versions.size() - 1 - expected);
    QVERIFY2(version.changeStep > 0, "the version is kept as a change");
    QCOMPARE(version.text.contains("\"run\":true"), running);
    if (request.contains(QLatin1String("%1")))
        request = request.arg(version.key);

    QTemporaryDir dir;
    QProcess print;
    print.setProcessEnvironment(isolatedEnvironment(dir));
    print.start(m_program.programPath(), {"--no-gui", "--simulate", "1", "--db", m_program.dbPath(), "--rc-port", "0",
                                          "--print-config", request});
    QByteArray out;
    QByteArray err;
    // Printed, then the start goes on to Ready.
    const bool ready = QTest::qWaitFor(
        [&] {
            out += print.readAllStandardOutput();
            err += print.readAllStandardError();
            return err.contains("-> Ready") || print.state() == QProcess::NotRunning;
        },
        60000);
    QVERIFY2(ready && err.contains("-> Ready"), err.constData());
    ::kill(pid_t(print.processId()), SIGTERM);
    QVERIFY(print.waitForFinished(30000));
    out += print.readAllStandardOutput();
    QCOMPARE(print.exitCode(), 0);

    QCOMPARE(out, version.text + '\n');
    const QString said = QStringLiteral("Stored configuration 'default' (key %1, saved %2) of ovik2 local/default in %3:\n")
                             .arg(version.key)
                             .arg(version.savedAt.toString(Qt::ISODate), m_program.dbPath());
    QVERIFY2(err.contains(said.toLocal8Bit()), err.constData());
}

QTEST_GUILESS_MAIN(tst_PrintStoredVersion)
#include "tst_PrintStoredVersion.moc"
