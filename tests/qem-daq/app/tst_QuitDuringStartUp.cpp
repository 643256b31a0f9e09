// Every program, as a whole process without a window, given SIGTERM, SIGINT or SIGHUP during its
// start-up: the test holds the store, so the start waits for it and its first log line is the
// notice that it waits; the signal is sent the moment that line appears, then the store is let go.
// The quit is taken once the event loop starts: the program ends with exit code 0 and leaves
// neither its instance lock nor an unfinished store behind.

#include "IsolatedEnvironment.h"

#include <qem-daq/config/ConfigStore.h>

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

class tst_QuitDuringStartUp : public QObject
{
    Q_OBJECT

private slots:
    // The programs inherit this: a test run under nohup would otherwise wait for ever on SIGHUP.
    void initTestCase() { std::signal(SIGHUP, SIG_DFL); }
    void signalDuringStartUpEndsCleanly_data();
    void signalDuringStartUpEndsCleanly();
};

void tst_QuitDuringStartUp::signalDuringStartUpEndsCleanly_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("signal");
    for (const char *program : {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"})
        QTest::addRow("%s, SIGTERM", program) << QString::fromLatin1(program) << SIGTERM;
    for (const char *program : {"qem-ovik2", "qem-wox-gix"}) {
        QTest::addRow("%s, SIGINT", program) << QString::fromLatin1(program) << SIGINT;
        QTest::addRow("%s, SIGHUP", program) << QString::fromLatin1(program) << SIGHUP;
    }
}

void tst_QuitDuringStartUp::signalDuringStartUpEndsCleanly()
{
    QFETCH(QString, program);
    QFETCH(int, signal);
    const QString path = qEnvironmentVariable("QEM_BIN_DIR") + QLatin1Char('/') + program;
    if (!QFile::exists(path))
        QSKIP(qPrintable(program + QStringLiteral(" is not built")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dbPath = dir.filePath(QStringLiteral("db.sqlite"));
    {
        ConfigStore store;
        QVERIFY(store.open(dbPath));
    }
    // Another process's hold on the file: nothing can be read until it is let go.
    const QString hold = QStringLiteral("hold");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), hold);
        db.setDatabaseName(dbPath);
        QSqlQuery q(db);
        QVERIFY2(db.open() && q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
    }
    const auto letGo = [&hold] {
        if (!QSqlDatabase::contains(hold))
            return;
        QSqlDatabase::database(hold, false).close();
        QSqlDatabase::removeDatabase(hold);
    };
    auto letGoAtEnd = qScopeGuard(letGo);

    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    bool sent = false;
    connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
        if (!sent) {
            ::kill(pid_t(process.processId()), signal);
            sent = true;
            letGo();
        }
        output += process.readAllStandardOutput();
    });
    process.start(path, {QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1"),
                         QStringLiteral("--db"), dbPath, QStringLiteral("--dump-dir"), dir.filePath(QStringLiteral("dump")),
                         QStringLiteral("--rc-port"), QStringLiteral("0"), QStringLiteral("--verbose")});
    QVERIFY(process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 60000);
    output += process.readAllStandardOutput();
    const QString log = QString::fromLocal8Bit(output.right(3000));
    QVERIFY(sent);
    // The signal came while the start waited (the notice is the first line).
    QVERIFY2(output.contains("is busy (another process holds it)"), qPrintable(log));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by a signal:\n") + log));
    QVERIFY2(process.exitCode() == 0, qPrintable(log));
    QVERIFY2(output.contains("Termination signal received"), qPrintable(log));
    // No instance lock left, and the store closed (no journal beside it).
    const QStringList locks = QDir(dir.filePath(QStringLiteral("runtime"))).entryList({QStringLiteral("*.lock")}, QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(' ')));
    const QStringList leftOver = QDir(dir.path()).entryList({QStringLiteral("db.sqlite-*")}, QDir::Files);
    QVERIFY2(leftOver.isEmpty(), qPrintable(leftOver.join(' ')));
}

QTEST_GUILESS_MAIN(tst_QuitDuringStartUp)
#include "tst_QuitDuringStartUp.moc"
