// Every program, as a whole process without a window, given SIGTERM, SIGINT or SIGHUP while its
// start waits for a store that another process holds (a real SQLite connection of this test in
// BEGIN EXCLUSIVE, never let go): the signal comes as soon as the program watches signals, or when
// it says that it waits. The wait takes the quit: the program ends with exit code 0 while the store
// is still held, and leaves neither its instance lock nor anything beside the store.

#include "IsolatedEnvironment.h"
#include "SignalDisposition.h"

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
    void signalWhileStoreIsHeldEndsCleanly_data();
    void signalWhileStoreIsHeldEndsCleanly();
};

void tst_QuitDuringStartUp::signalWhileStoreIsHeldEndsCleanly_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("atNotice"); // else as soon as the program catches the signal
    for (const char *program : {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"})
        QTest::addRow("%s, SIGTERM at the busy notice", program) << QString::fromLatin1(program) << SIGTERM << true;
    for (const char *program : {"qem-ovik2", "qem-wox-gix"}) {
        QTest::addRow("%s, SIGINT early", program) << QString::fromLatin1(program) << SIGINT << false;
        QTest::addRow("%s, SIGHUP early", program) << QString::fromLatin1(program) << SIGHUP << false;
    }
}

void tst_QuitDuringStartUp::signalWhileStoreIsHeldEndsCleanly()
{
    QFETCH(QString, program);
    QFETCH(int, signal);
    QFETCH(bool, atNotice);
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
    // Another process's hold on the file: nothing can be read while the program runs.
    const QString hold = QStringLiteral("hold");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), hold);
        db.setDatabaseName(dbPath);
        QSqlQuery q(db);
        QVERIFY2(db.open() && q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
    }
    auto letGoAtEnd = qScopeGuard([&hold] {
        QSqlDatabase::database(hold, false).close();
        QSqlDatabase::removeDatabase(hold);
    });

    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment(dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    bool sent = false;
    const auto send = [&] {
        if (!sent && process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), signal);
            sent = true;
        }
    };
    connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
        output += process.readAllStandardOutput();
        if (atNotice && output.contains("is busy (another process holds it)"))
            send();
    });
    process.start(path, {QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1"),
                         QStringLiteral("--db"), dbPath, QStringLiteral("--dump-dir"), dir.filePath(QStringLiteral("dump")),
                         QStringLiteral("--rc-port"), QStringLiteral("0")});
    QVERIFY(process.waitForStarted(5000));
    if (!atNotice) {
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), signal) || process.state() != QProcess::Running, 20000);
        send();
    }
    // Long enough for a loaded machine; without the quit the wait would go on for ever.
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 30000);
    output += process.readAllStandardOutput();
    const QString log = QString::fromLocal8Bit(output.right(3000));
    QVERIFY2(sent, qPrintable(log));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by a signal:\n") + log));
    QVERIFY2(process.exitCode() == 0, qPrintable(log));
    QVERIFY2(output.contains("Termination signal received"), qPrintable(log));
    // The wait for the store ended on the quit, not on a store let go.
    QVERIFY2(output.contains("is not opened: the program was asked to quit while waiting for it"), qPrintable(log));
    QVERIFY2(!output.contains("cannot be used"), qPrintable(log));
    // The notice names the holder, this test's process, and how to end the wait.
    if (atNotice) {
        QVERIFY2(output.contains(QStringLiteral("; held by ").toUtf8()), qPrintable(log));
        QVERIFY2(output.contains(QStringLiteral("(pid %1); Ctrl+C or SIGTERM ends the wait and the program")
                                     .arg(QCoreApplication::applicationPid())
                                     .toUtf8()),
                 qPrintable(log));
    }
    const QStringList locks = QDir(dir.filePath(QStringLiteral("runtime"))).entryList({QStringLiteral("*.lock")}, QDir::Files);
    QVERIFY2(locks.isEmpty(), qPrintable(locks.join(' ')));
    const QStringList leftOver = QDir(dir.path()).entryList({QStringLiteral("db.sqlite-*")}, QDir::Files);
    QVERIFY2(leftOver.isEmpty(), qPrintable(leftOver.join(' ')));
}

QTEST_GUILESS_MAIN(tst_QuitDuringStartUp)
#include "tst_QuitDuringStartUp.moc"
