// Every program, as a whole process without a window, given SIGTERM, SIGINT or SIGHUP while its
// start waits for a store that another process holds (a real SQLite connection of this test in
// BEGIN EXCLUSIVE, never let go): the signal comes as soon as the program watches signals, or when
// it says that it waits, which it says at once. The wait takes the quit, the listing of
// --print-config's as the start's: the program ends with exit code 0 while the store is still
// held, says once that the store is not opened, and leaves neither its instance lock nor anything
// beside the store. A wait that goes on after the signal is seen as soon as it says so again.

#include "IsolatedEnvironment.h"
#include "SignalDisposition.h"

#include <qem-daq/config/ConfigStore.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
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
    QTest::addColumn<bool>("printConfig");
    for (const char *program : {"qem-ovik2", "qem-hov16ve", "qem-kivra", "qem-yit-kib", "qem-wox-kib", "qem-wox-gix"})
        QTest::addRow("%s, SIGTERM at the busy notice", program) << QString::fromLatin1(program) << SIGTERM << true << false;
    for (const char *program : {"qem-ovik2", "qem-wox-gix"}) {
        QTest::addRow("%s, SIGINT early", program) << QString::fromLatin1(program) << SIGINT << false << false;
        QTest::addRow("%s, SIGHUP early", program) << QString::fromLatin1(program) << SIGHUP << false << false;
    }
    QTest::addRow("qem-hov16ve --print-config, SIGTERM at the busy notice") << "qem-hov16ve" << SIGTERM << true << true;
    QTest::addRow("qem-wox-kib --print-config, SIGINT early") << "qem-wox-kib" << SIGINT << false << true;
}

void tst_QuitDuringStartUp::signalWhileStoreIsHeldEndsCleanly()
{
    QFETCH(QString, program);
    QFETCH(int, signal);
    QFETCH(bool, atNotice);
    QFETCH(bool, printConfig);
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
    // A failure below leaves no program waiting behind this test.
    auto endAtReturn = qScopeGuard([&process] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    });
    process.setProcessEnvironment(isolatedEnvironment(dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray notice = "is busy (another process holds it)";
    QByteArray output;
    bool sent = false;
    int sentAt = 0; // what the program had said when the signal went
    const auto send = [&] {
        if (!sent && process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), signal);
            sent = true;
            sentAt = output.size();
        }
    };
    connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
        output += process.readAllStandardOutput();
        if (atNotice && output.contains(notice))
            send();
    });
    QStringList arguments{QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1"),
                          QStringLiteral("--db"), dbPath, QStringLiteral("--dump-dir"), dir.filePath(QStringLiteral("dump")),
                          QStringLiteral("--rc-port"), QStringLiteral("0")};
    if (printConfig)
        arguments << QStringLiteral("--print-config");
    process.start(path, arguments);
    QVERIFY(process.waitForStarted(5000));
    if (!atNotice) {
        QTRY_VERIFY_WITH_TIMEOUT(catchesSignal(process.processId(), signal) || process.state() != QProcess::Running, 20000);
        send();
    }
    // A wait that took the signal says nothing more of waiting; one that did not says so again
    // within one notice interval. Long enough for a loaded machine.
    const auto waitsOn = [&] { return sent && output.indexOf(notice, sentAt) >= 0; };
    QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning || waitsOn(), 30000);
    output += process.readAllStandardOutput();
    const QString log = QString::fromLocal8Bit(output.right(3000));
    QVERIFY2(!waitsOn(), qPrintable(QStringLiteral("the wait went on after the signal:\n") + log));
    QVERIFY2(process.state() == QProcess::NotRunning, qPrintable(log));
    QVERIFY2(sent, qPrintable(log));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("ended by a signal:\n") + log));
    QVERIFY2(process.exitCode() == 0, qPrintable(log));
    QVERIFY2(output.contains("Termination signal received"), qPrintable(log));
    // The wait for the store ended on the quit, not on a store let go; said once, however many of
    // the program's stores wait for the file.
    QVERIFY2(output.count("is not opened: the program was asked to quit while waiting for it") == 1, qPrintable(log));
    QVERIFY2(!output.contains("cannot be used"), qPrintable(log));
    if (printConfig)
        QVERIFY2(output.contains(QStringLiteral("Configuration database %1 cannot be read: the program was asked to quit "
                                                "while waiting for it\n")
                                     .arg(dbPath)
                                     .toUtf8()),
                 qPrintable(log));
    // The notice names the holder, this test's process, and how to end the wait.
    if (atNotice) {
        // It comes at the first busy try, not after a notice interval of them (5 s).
        static const QRegularExpression waited(QStringLiteral("waiting for it \\((\\d+) s so far\\)"));
        const QRegularExpressionMatch first = waited.match(QString::fromLocal8Bit(output));
        QVERIFY2(first.hasMatch() && first.captured(1).toInt() < 5, qPrintable(log));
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
