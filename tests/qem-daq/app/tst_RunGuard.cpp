// The lock itself is tested in process; runSingleOrExit() runs in child processes (this binary with
// TST_RUNGUARD_CHILD set) that share a runtime directory, since a refused instance ends its process.

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/app/RunGuard.h>

#include <lib-common/Globals.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

constexpr char childVariable[] = "TST_RUNGUARD_CHILD";

// Child: take the guard for program kind 18, instance from the first argument, then wait for a
// line on stdin so the parent decides how long the lock is held.
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Globals::instance().daqModule = DaqModule::Hov16veProgram;
    FrameworkOptions::instance().instanceName = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    RunGuard::runSingleOrExit();
    std::puts("locked");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 0;
    return 0;
}

} // namespace

class tst_RunGuard : public QObject
{
    Q_OBJECT

private slots:
    void secondLockRefused();
    void lockOfEndedProcessTakenOver();
    void lockFilePathStaysInDirectory_data();
    void lockFilePathStaysInDirectory();
    void secondInstanceExits();
    void unreadableLockIsTakenOver_data();
    void unreadableLockIsTakenOver();
    void unreadableLockOfLiveHolderIsKept();

private:
    QProcess *startChild(const QString &runtimeDir, const QString &instance);
};

void tst_RunGuard::secondLockRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = RunGuard::lockFilePath(dir.path(), DaqModule::Ovik2Program, QString(), QString());
    auto first = RunGuard::tryLock(path);
    QVERIFY(first);
    qint64 holder = 0;
    QString error;
    QVERIFY(!RunGuard::tryLock(path, &holder, &error));
    QCOMPARE(holder, QCoreApplication::applicationPid());
    QVERIFY(!error.isEmpty());
    // Another kind or instance is not blocked.
    QVERIFY(RunGuard::tryLock(RunGuard::lockFilePath(dir.path(), DaqModule::KivraProgram, QString(), QString())));
    QVERIFY(RunGuard::tryLock(RunGuard::lockFilePath(dir.path(), DaqModule::Ovik2Program, QString(), "two")));
    first.reset();
    QVERIFY(RunGuard::tryLock(path));
}

void tst_RunGuard::lockOfEndedProcessTakenOver()
{
    QTemporaryDir dir;
    const QString path = RunGuard::lockFilePath(dir.path(), DaqModule::Ovik2Program, QString(), QString());
    // A lock file left behind by a process that is gone.
    {
        auto lock = RunGuard::tryLock(path);
        QVERIFY(lock);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        lock.reset();
        const int newline = content.indexOf('\n');
        QVERIFY(newline > 0);
        // A pid beyond the kernel's limit names no process.
        content = QByteArray("2147483646") + content.mid(newline);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QVERIFY(RunGuard::tryLock(path));
}

void tst_RunGuard::lockFilePathStaysInDirectory_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("instance");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("defaults") << "" << "" << "qem-daq-ovik2-local-default.lock";
    QTest::newRow("names") << "lab" << "b" << "qem-daq-ovik2-lab-b.lock";
    QTest::newRow("slashes and dots") << "../x" << "a/b" << "qem-daq-ovik2-..%2Fx-a%2Fb.lock";
}

void tst_RunGuard::lockFilePathStaysInDirectory()
{
    QFETCH(QString, site);
    QFETCH(QString, instance);
    QFETCH(QString, fileName);
    const QString path = RunGuard::lockFilePath(QStringLiteral("/run/x"), DaqModule::Ovik2Program, site, instance);
    QCOMPARE(path, QStringLiteral("/run/x/") + fileName);
}

QProcess *tst_RunGuard::startChild(const QString &runtimeDir, const QString &instance)
{
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(), {instance});
    return process;
}

void tst_RunGuard::secondInstanceExits()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess *first = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(first->waitForReadyRead(10000));
    QCOMPARE(first->readLine().trimmed(), QByteArray("locked"));

    QProcess *second = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 1);
    const QString message = QString::fromLocal8Bit(second->readAllStandardError());
    QVERIFY2(message.contains(QLatin1String("already running")), qPrintable(message));
    QVERIFY2(message.contains(QString::number(first->processId())), qPrintable(message));
    // The site and instance the lock file is named after, "local" for no site given.
    QVERIFY2(message.contains(QLatin1String("(site 'local', instance 'main')")), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("qem-daq-hov16ve-local-main.lock")), qPrintable(message));
    // It says how to run one more.
    QVERIFY2(message.contains(QLatin1String("--instance NAME")), qPrintable(message));
    QVERIFY(second->readAllStandardOutput().isEmpty());

    // Another instance name runs beside the first.
    QProcess *other = startChild(runtime.path(), QStringLiteral("other"));
    QVERIFY(other->waitForReadyRead(10000));
    QCOMPARE(other->readLine().trimmed(), QByteArray("locked"));

    other->write("\n");
    first->write("\n");
    QVERIFY(first->waitForFinished(10000));
    QVERIFY(other->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);

    // Once the first has ended, a new instance may run.
    QProcess *third = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(third->waitForReadyRead(10000));
    QCOMPARE(third->readLine().trimmed(), QByteArray("locked"));
    third->write("\n");
    QVERIFY(third->waitForFinished(10000));
}

void tst_RunGuard::unreadableLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("not a lock file\n");
    QTest::newRow("binary") << QByteArray("\x00\xff\x13\n\x80\x00", 6);
    QTest::newRow("pid only") << QByteArray("12345");
    QTest::newRow("zero pid") << QByteArray("0\nqem-hov16ve\nlocalhost\n");
    QTest::newRow("negative pid") << QByteArray("-7\nqem-hov16ve\nlocalhost\n");
}

// A lock file left damaged (a full disk, a crash while it was written) holds no process: a start
// takes it over instead of refusing every start.
void tst_RunGuard::unreadableLockIsTakenOver()
{
    QFETCH(QByteArray, content);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QString path = RunGuard::lockFilePath(runtime.path(), DaqModule::Hov16veProgram, QString(), QStringLiteral("main"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    QProcess *child = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY2(child->waitForReadyRead(10000), child->readAllStandardError().constData());
    QCOMPARE(child->readLine().trimmed(), QByteArray("locked"));
    // The taken lock is a real one: a second instance is refused with the holder's pid.
    QProcess *second = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second->readAllStandardError()).contains(QString::number(child->processId())));
    child->write("\n");
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitCode(), 0);
}

// Garbage written over the lock of a running instance does not let a second one in: the holder
// still has its lock on the file.
void tst_RunGuard::unreadableLockOfLiveHolderIsKept()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess *first = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(first->waitForReadyRead(10000));
    QCOMPARE(first->readLine().trimmed(), QByteArray("locked"));
    const QString path = RunGuard::lockFilePath(runtime.path(), DaqModule::Hov16veProgram, QString(), QStringLiteral("main"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("garbage");
    }
    QProcess *second = startChild(runtime.path(), QStringLiteral("main"));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 1);
    const QString message = QString::fromLocal8Bit(second->readAllStandardError());
    QVERIFY2(message.contains(QLatin1String("held by another process")), qPrintable(message));
    QVERIFY(QFile::exists(path));
    first->write("\n");
    QVERIFY(first->waitForFinished(10000));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childVariable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_RunGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_RunGuard.moc"
