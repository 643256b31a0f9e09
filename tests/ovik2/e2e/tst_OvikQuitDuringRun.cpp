// qem-ovik2 ending during a run, as a whole process: SIGTERM (and SIGINT and SIGHUP alike) stops the
// run through the state machine before the process ends (the peer sees Stopping and Ready, the store keeps no run flag,
// exit code 0); started with the hang-up ignored (nohup), it ignores it during a run; after a kill -9
// during a run the restarted program is Ready with its boards not running. The program's announcements arrive on a UDP socket: at start-up, at every run change and
// a closing one at exit.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>

namespace {

// The announcements received so far, in order, as (event, "run" entry).
QList<QPair<QString, QString>> &announcements(QUdpSocket &socket)
{
    static QList<QPair<QString, QString>> received;
    while (socket.hasPendingDatagrams()) {
        const QJsonObject object = QJsonDocument::fromJson(socket.receiveDatagram().data()).object();
        const QJsonObject program = object.value(QStringLiteral("program")).toObject();
        if (program.value(QStringLiteral("programType")).toInt() != 28)
            continue;
        received.append({object.value(QStringLiteral("event")).toString(),
                         program.value(QStringLiteral("entries")).toObject().value(QStringLiteral("run")).toString()});
    }
    return received;
}

bool anyRunFlag(const BaseDeviceAppConfig &config)
{
    if (config.commonConfig.run || config.commonConfig.runEn)
        return true;
    for (const ModularDeviceConfig &board : config.deviceConfigs)
        if (board.run || board.runEn)
            return true;
    return false;
}

bool newestHasRunFlag(ProgramProcess &program)
{
    const QList<BaseDeviceAppConfig> versions = program.storedVersions(DaqModule::Ovik2Program);
    return !versions.isEmpty() && anyRunFlag(versions.last());
}

} // namespace

class TestOvikQuitDuringRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitSignalDuringRunStopsTheRunFirst_data();
    void quitSignalDuringRunStopsTheRunFirst();
    void ignoredHangUpLeavesTheRunAlone();
    void killDuringRunRestartsReadyWithBoardsStopped();

private:
    bool startProgram(ProgramProcess &program, RcTestClient &rc, const QStringList &args = {});
    bool startRun(RcTestClient &rc, const QString &runIndex);
};

void TestOvikQuitDuringRun::initTestCase()
{
    // The program keeps a hang-up ignored that it inherits (nohup); this test's may not be.
    ::signal(SIGHUP, SIG_DFL);
    QVERIFY(QFile::exists(qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-ovik2")));
}

bool TestOvikQuitDuringRun::startProgram(ProgramProcess &program, RcTestClient &rc, const QStringList &args)
{
    if (!program.start(QStringList{QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("1")} + args)
        || !rc.connectTo(program.rcPort()))
        return false;
    rc.send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    const QJsonObject status = rc.waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("reply")).toString() == QLatin1String("status"); });
    return status.value(QStringLiteral("state")).toString() == QLatin1String("Ready") || rc.waitForState(QStringLiteral("Ready"));
}

bool TestOvikQuitDuringRun::startRun(RcTestClient &rc, const QString &runIndex)
{
    rc.sendStart(runIndex, 7);
    return rc.waitForState(QStringLiteral("Starting")) && rc.waitForState(QStringLiteral("Running"));
}

void TestOvikQuitDuringRun::quitSignalDuringRunStopsTheRunFirst_data()
{
    QTest::addColumn<int>("quitSignal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    // A closed terminal: not an end at once that leaves the run flags set.
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestOvikQuitDuringRun::quitSignalDuringRunStopsTheRunFirst()
{
    QFETCH(int, quitSignal);
    QUdpSocket announceSocket;
    QVERIFY(announceSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
    announcements(announceSocket).clear();
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc, {QStringLiteral("--announce"),
                                        QStringLiteral("127.0.0.1:%1").arg(announceSocket.localPort())}),
             qPrintable(program.log()));
    QTRY_VERIFY_WITH_TIMEOUT(announcements(announceSocket).contains(qMakePair(QStringLiteral("announce"), QStringLiteral("false"))),
                             5000);
    QVERIFY(startRun(rc, QStringLiteral("run-term")));
    // The run's version is written off the program's main thread: it comes when the store is done.
    QTRY_VERIFY_WITH_TIMEOUT(newestHasRunFlag(program), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(announcements(announceSocket).contains(qMakePair(QStringLiteral("announce"), QStringLiteral("true"))),
                             5000);

    QVERIFY(program.endWith(quitSignal));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);

    // The peer heard the run stop before the connection ended.
    QVERIFY2(rc.waitForState(QStringLiteral("Stopping"), 2000), qPrintable(program.log()));
    QVERIFY(rc.waitForState(QStringLiteral("Ready"), 2000));
    const QList<BaseDeviceAppConfig> versions = program.storedVersions(DaqModule::Ovik2Program);
    QVERIFY(!versions.isEmpty());
    QVERIFY2(!anyRunFlag(versions.last()), "the stored configuration still says run");
    QVERIFY(program.log().contains(QStringLiteral("Quit during a run: stopping the run first")));

    // Start-up, the run, its end, and the closing announcement last.
    const auto received = announcements(announceSocket);
    QVERIFY(!received.isEmpty());
    QCOMPARE(received.last().first, QStringLiteral("close"));
    const int runOn = received.indexOf(qMakePair(QStringLiteral("announce"), QStringLiteral("true")));
    const int runOff = received.lastIndexOf(qMakePair(QStringLiteral("announce"), QStringLiteral("false")));
    QVERIFY(runOn >= 0 && runOff > runOn);
}

void TestOvikQuitDuringRun::ignoredHangUpLeavesTheRunAlone()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    RcTestClient rc;
    // Started as nohup starts it: the hang-up is ignored from the start (inherited across exec).
    ::signal(SIGHUP, SIG_IGN);
    const bool started = startProgram(program, rc);
    ::signal(SIGHUP, SIG_DFL);
    QVERIFY2(started, qPrintable(program.log()));
    QVERIFY(startRun(rc, QStringLiteral("run-nohup")));
    QTRY_VERIFY_WITH_TIMEOUT(newestHasRunFlag(program), 20000);

    QCOMPARE(::kill(pid_t(program.process().processId()), SIGHUP), 0);
    // The signal is pending before the first request; a handled one would be seen by the second reply.
    const auto status = [&rc] {
        rc.send({{QStringLiteral("cmd"), QStringLiteral("status")}});
        return rc.waitFor([](const QJsonObject &o) {
            return o.value(QStringLiteral("reply")).toString() == QLatin1String("status");
        });
    };
    status();
    QCOMPARE(status().value(QStringLiteral("state")).toString(), QStringLiteral("Running"));
    QCOMPARE(program.process().state(), QProcess::Running);
    for (const QJsonObject &line : rc.received())
        QVERIFY2(line.value(QStringLiteral("state")).toString() != QLatin1String("Stopping"), "the run was stopped");
    QVERIFY2(!program.log().contains(QStringLiteral("Termination signal received")), qPrintable(program.log()));
    QVERIFY(newestHasRunFlag(program));

    QVERIFY(program.endWith(SIGTERM));
    QCOMPARE(program.process().exitCode(), 0);
}

void TestOvikQuitDuringRun::killDuringRunRestartsReadyWithBoardsStopped()
{
    ProgramProcess program(QStringLiteral("qem-ovik2"));
    {
        RcTestClient rc;
        QVERIFY2(startProgram(program, rc), qPrintable(program.log()));
        QVERIFY(startRun(rc, QStringLiteral("run-kill")));
        // The run's stream reaches the dump directory: the boards really run.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(program.dumpDir()).entryList(QDir::Files).isEmpty(), 5000);
        // Killed only once the run's version is in the store, whatever the store's speed.
        QTRY_VERIFY_WITH_TIMEOUT(newestHasRunFlag(program), 20000);
        QVERIFY(program.endWith(SIGKILL));
    }
    const QList<BaseDeviceAppConfig> before = program.storedVersions(DaqModule::Ovik2Program);
    QVERIFY(!before.isEmpty() && anyRunFlag(before.last()));
    QDir(program.dumpDir()).removeRecursively();

    QUdpSocket restartAnnouncements;
    QVERIFY(restartAnnouncements.bind(QHostAddress(QHostAddress::LocalHost), 0));
    RcTestClient rc;
    QVERIFY2(startProgram(program, rc, {QStringLiteral("--announce"),
                                        QStringLiteral("127.0.0.1:%1").arg(restartAnnouncements.localPort())}),
             qPrintable(program.log()));
    // The stored run flags were taken cleared and committed as a new version, which the store
    // writes off the program's main thread: waited for, as long as it takes.
    QList<BaseDeviceAppConfig> after;
    QTRY_VERIFY_WITH_TIMEOUT((after = program.storedVersions(DaqModule::Ovik2Program)).size() > before.size(), 20000);
    QVERIFY(!anyRunFlag(after.last()));
    // No board streams: nothing reaches the dump directory over many stream intervals. The program
    // repeats its announcement at a fixed interval, far longer than a board's stream interval: by
    // the second one heard from here, a whole interval of the program's own time has passed.
    const int heard = announcements(restartAnnouncements).size();
    QTRY_VERIFY_WITH_TIMEOUT(announcements(restartAnnouncements).size() >= heard + 2, 20000);
    QVERIFY2(QDir(program.dumpDir()).entryList(QDir::Files).isEmpty(), "a board runs after the restart");
    rc.send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    const QJsonObject status = rc.waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("reply")).toString() == QLatin1String("status"); });
    QCOMPARE(status.value(QStringLiteral("state")).toString(), QStringLiteral("Ready"));
}

QTEST_GUILESS_MAIN(TestOvikQuitDuringRun)
#include "tst_OvikQuitDuringRun.moc"
