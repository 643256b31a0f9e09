// qem-ovik2 as a whole process against a store that another process holds: the test keeps the real
// SQLite file locked through a connection of its own (BEGIN EXCLUSIVE: nothing can be read or
// written; BEGIN IMMEDIATE: reading works, writing does not) for longer than the program's busy
// time-out. A version that could not be written is written once the file is free; a clean exit
// (SIGTERM) waits for it a bounded time and then names the version not stored; a start waits for
// the file instead of running on defaults.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <qem-daq/config/ConfigStore.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

bool anyRunFlag(const BaseDeviceAppConfig &config)
{
    if (config.commonConfig.run || config.commonConfig.runEn)
        return true;
    for (const ModularDeviceConfig &board : config.deviceConfigs)
        if (board.run || board.runEn)
            return true;
    return false;
}

// A second process's hold on the store, made by a connection of the test's own.
class FileHold
{
public:
    FileHold(const QString &path, const QString &begin) : m_name(QStringLiteral("hold-%1").arg(++count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        QSqlQuery q(db);
        m_held = db.open() && q.exec(begin);
        if (!m_held)
            m_error = q.lastError().text();
    }
    ~FileHold() { release(); }
    bool isHeld() const { return m_held; }
    QString error() const { return m_error; }
    void release()
    {
        if (!QSqlDatabase::contains(m_name))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (m_held)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_held = false;
    }

private:
    static inline int count = 0;
    QString m_name;
    QString m_error;
    bool m_held = false;
};

// The newest stored version is known and has no run flag set.
bool newestStoredIsStopped(const ProgramProcess &program)
{
    const QList<BaseDeviceAppConfig> versions = program.storedVersions(DaqModule::Ovik2Program);
    return !versions.isEmpty() && !anyRunFlag(versions.last());
}

const QRegularExpression notStored(QStringLiteral("critical.*configuration '[^']+' \\(key \\d+\\) not stored"));

} // namespace

class TestOvikStoreBusy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionNotWrittenWhileBusyIsWrittenLater();
    void cleanExitWaitsForABusyStore();
    void cleanExitNamesWhatItCouldNotStore();
    void busyStoreAtStartIsWaitedFor_data();
    void busyStoreAtStartIsWaitedFor();

private:
    bool startProgram(ProgramProcess &program, RcTestClient &rc);
    bool startRun(ProgramProcess &program, RcTestClient &rc);
};

void TestOvikStoreBusy::initTestCase()
{
    QVERIFY(QFile::exists(qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-ovik2")));
}

bool TestOvikStoreBusy::startProgram(ProgramProcess &program, RcTestClient &rc)
{
    if (!program.start({QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1")})
        || !rc.connectTo(program.rcPort()))
        return false;
    return rc.pollStatusState(QStringLiteral("Ready"));
}

// A run started and its run flags stored.
bool TestOvikStoreBusy::startRun(ProgramProcess &program, RcTestClient &rc)
{
    rc.sendStart(QStringLiteral("run-busy"), 3);
    if (!rc.waitForState(QStringLiteral("Running")))
        return false;
    return QTest::qWaitFor(
        [&] {
            const QList<BaseDeviceAppConfig> versions = program.storedVersions(DaqModule::Ovik2Program);
            return !versions.isEmpty() && anyRunFlag(versions.last());
        },
        10000);
}

// The run's end, committed while the file is held beyond the busy time-out, reaches the file once
// it is free; before, it was lost until some later commit.
void TestOvikStoreBusy::versionNotWrittenWhileBusyIsWrittenLater()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc), qPrintable(program.log()));
    QVERIFY(startRun(program, rc));

    FileHold hold(program.dbPath(), QStringLiteral("BEGIN EXCLUSIVE"));
    QVERIFY2(hold.isHeld(), qPrintable(hold.error()));
    rc.sendStop(QStringLiteral("run-busy"), 3);
    QVERIFY(rc.waitForState(QStringLiteral("Ready")));
    QVERIFY2(program.waitForLog(notStored).hasMatch(), qPrintable(program.log()));
    hold.release();

    QTRY_VERIFY_WITH_TIMEOUT(newestStoredIsStopped(program), 20000);
    QVERIFY(program.log().contains(QStringLiteral("the versions held back are stored")));
    QVERIFY(program.endWith(SIGTERM, 30000));
    QCOMPARE(program.process().exitCode(), 0);
}

// SIGTERM during a run while the file is held: the stop's version waits in the exit, and is written
// when the file becomes free before the exit's wait is over.
void TestOvikStoreBusy::cleanExitWaitsForABusyStore()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc), qPrintable(program.log()));
    QVERIFY(startRun(program, rc));

    FileHold hold(program.dbPath(), QStringLiteral("BEGIN EXCLUSIVE"));
    QVERIFY2(hold.isHeld(), qPrintable(hold.error()));
    ::kill(pid_t(program.process().processId()), SIGTERM);
    QVERIFY(rc.waitForState(QStringLiteral("Ready")));
    // The first try has failed on the busy time-out; the program is still waiting.
    QVERIFY2(program.waitForLog(notStored).hasMatch(), qPrintable(program.log()));
    QCOMPARE(program.process().state(), QProcess::Running);
    hold.release();

    QVERIFY(program.process().waitForFinished(30000));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QVERIFY2(newestStoredIsStopped(program), "the stored configuration still says run");
    QVERIFY2(!program.log().contains(QStringLiteral("given up")), qPrintable(program.log()));
}

// Held through the whole exit: the program still ends (exit code 0), after a bounded wait, and says
// critically which configuration and key it could not store.
void TestOvikStoreBusy::cleanExitNamesWhatItCouldNotStore()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc), qPrintable(program.log()));
    QVERIFY(startRun(program, rc));

    FileHold hold(program.dbPath(), QStringLiteral("BEGIN EXCLUSIVE"));
    QVERIFY2(hold.isHeld(), qPrintable(hold.error()));
    QVERIFY(program.endWith(SIGTERM, 60000));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    static const QRegularExpression givenUp(
        QStringLiteral("critical .*Configuration database '[^']+': configuration 'default' \\(key \\d+\\) not stored: "
                       ".*given up after waiting"));
    QVERIFY2(givenUp.match(program.log()).hasMatch(), qPrintable(program.log()));
}

void TestOvikStoreBusy::busyStoreAtStartIsWaitedFor_data()
{
    QTest::addColumn<QString>("begin");
    QTest::newRow("nothing readable") << QStringLiteral("BEGIN EXCLUSIVE");
    QTest::newRow("nothing writable") << QStringLiteral("BEGIN IMMEDIATE");
}

// A store held while the program starts is waited for: the session is kept in the file, neither in
// memory nor read-only.
void TestOvikStoreBusy::busyStoreAtStartIsWaitedFor()
{
    QFETCH(QString, begin);
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    {
        ConfigStore store;
        QVERIFY(store.open(program.dbPath()));
    }
    FileHold hold(program.dbPath(), begin);
    QVERIFY2(hold.isHeld(), qPrintable(hold.error()));
    // Longer than the busy time-out, then the file is free (while start() waits for the program).
    QTimer::singleShot(8000, [&hold] { hold.release(); });
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc), qPrintable(program.log()));
    const QString log = program.log();
    QVERIFY2(log.contains(QStringLiteral("is busy (another process holds it): waiting for it")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("in-memory")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("read-only")), qPrintable(log));
    const int before = program.storedVersions(DaqModule::Ovik2Program).size();
    QVERIFY(startRun(program, rc));
    QVERIFY(program.storedVersions(DaqModule::Ovik2Program).size() > before);
    QCOMPARE(program.endCleanly(), QString());
}

QTEST_GUILESS_MAIN(TestOvikStoreBusy)
#include "tst_OvikStoreBusy.moc"
