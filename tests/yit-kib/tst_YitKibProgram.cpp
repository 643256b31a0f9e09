// The program without a window, end to end: `qem-yit-kib --no-gui --simulate 2` with its own
// store, dump directory, settings and runtime directory, driven by a real run-control peer. The
// two simulated controllers are found, enabled and configured; remote runs go through Preparing,
// Starting, Running and Stopping with the run flags and the run document; losing the peer stops a
// running run; a controller taken off the network mid-run raises the run error and the program is
// ready again when it is back; the per-spill records land in the dump files.

#include "DumpFileReader.h"
#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <qem-daq/device/DravnetDump.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The run flags of the common configuration and of every board of a run document's configuration.
QVector<bool> runFlags(const QJsonObject &config)
{
    QVector<bool> flags;
    const auto add = [&](const QJsonObject &board) {
        flags << board.value("run").toBool()
              << (board.value("kibCoreConfig").toObject().value("rcTrig").toObject().value("runEn").toInt() == 1)
              << (board.value("runEn").toInt() == 1);
    };
    add(config.value("commonConfig").toObject());
    for (const QJsonValue &pair : config.value("deviceConfigs").toArray())
        add(pair.toArray().at(1).toObject());
    return flags;
}

} // namespace

class tst_YitKibProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runsWithoutWindow();
    void noDataOutsideARunAndTheAnnouncedRunState();

private:
    bool waitForOutput(const QString &text, int timeoutMs);
    bool run(RcTestClient &rc, const QString &runIndex, qint64 number, QJsonObject *document);
    QString dumpDir() const { return m_program->dir().filePath("dump"); }

    std::unique_ptr<ProgramProcess> m_program;
};

void tst_YitKibProgram::initTestCase()
{
    m_program = std::make_unique<ProgramProcess>(QStringLiteral("qem-yit-kib"));
    QVERIFY2(QFile::exists(m_program->programPath()), qPrintable(m_program->programPath()));
}

void tst_YitKibProgram::cleanup()
{
    m_program->stop();
    if (QTest::currentTestFailed())
        qWarning().noquote() << "program output:\n" << m_program->log().right(30000);
}

bool tst_YitKibProgram::waitForOutput(const QString &text, int timeoutMs)
{
    return QTest::qWaitFor(
               [&] { return m_program->log().contains(text) || m_program->process().state() == QProcess::NotRunning; },
               timeoutMs)
        && m_program->log().contains(text);
}

bool tst_YitKibProgram::run(RcTestClient &rc, const QString &runIndex, qint64 number, QJsonObject *document)
{
    rc.sendStart(runIndex, number);
    for (const char *state : {"Preparing", "Starting", "Running"})
        if (!rc.waitForState(QString::fromLatin1(state)))
            return false;
    *document = rc.waitForEvent(QStringLiteral("runDocument"));
    return !document->isEmpty();
}

void tst_YitKibProgram::runsWithoutWindow()
{
    QVERIFY(m_program->start({"--no-gui", "--simulate", "2"}));
    QVERIFY(waitForOutput("[YIT-KIB-1] Connected at 127.0.0.1", 20000));
    QVERIFY(waitForOutput("[YIT-KIB-2] Connected at 127.0.0.1", 20000));

    RcTestClient rc;
    QVERIFY(rc.connectTo(m_program->rcPort()));
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));

    // A remote run with the run flags set in the document, stopped again.
    QJsonObject document;
    QVERIFY(run(rc, "run-1", 1, &document));
    QCOMPARE(document.value("run").toObject().value("runIndex").toString(), QStringLiteral("run-1"));
    const QJsonObject config = document.value("config").toObject();
    QCOMPARE(config.value("deviceConfigs").toArray().size(), 2);
    QCOMPARE(runFlags(config), QVector<bool>(9, true));
    rc.sendStop("run-1", 1);
    QVERIFY(rc.waitForState("Stopping"));
    QVERIFY(rc.waitForState("Ready"));
    QVERIFY(waitForOutput("Stopping completed successfully", 5000));
    QVERIFY(!m_program->log().contains("not written completely"));

    // The peer goes away during a run: the run stops.
    QVERIFY(run(rc, "run-2", 2, &document));
    rc.socket().disconnectFromHost();
    QVERIFY(waitForOutput("Remote control disconnected.", 10000));
    QVERIFY(waitForOutput("Stopping current run", 10000));
    RcTestClient rc2;
    QVERIFY(rc2.connectTo(m_program->rcPort()));
    QVERIFY(rc2.pollStatusState(QStringLiteral("Ready")));

    // A controller is lost during a run: run error, Error; back again: Ready, and a run goes.
    QVERIFY(run(rc2, "run-3", 3, &document));
    m_program->process().write("offline E3:1\n");
    const QJsonObject error = rc2.waitForEvent(QStringLiteral("error"));
    QCOMPARE(error.value("text").toString(), QStringLiteral("Device YIT-KIB-1 disconnected"));
    QVERIFY(rc2.waitForState("Error"));
    m_program->process().write("online E3:1\n");
    QVERIFY(rc2.waitForState("Ready", 20000));
    QVERIFY(run(rc2, "run-4", 4, &document));
    QCOMPARE(runFlags(document.value("config").toObject()), QVector<bool>(9, true));
    rc2.sendStop("run-4", 4);
    QVERIFY(rc2.waitForState("Ready"));

    // The spill cycle (7 s) has left its records in the dump files.
    QTRY_VERIFY_WITH_TIMEOUT(!dumpPayloads(dumpDir(), DravnetDump::JsonBlock).isEmpty(), 30000);
    const QByteArray record = dumpPayloads(dumpDir(), DravnetDump::JsonBlock).first();
    const QJsonObject runTime =
        QJsonDocument::fromJson(record).object().value("status").toObject().value("runTime").toObject();
    QCOMPARE(runTime.keys(), QStringList({"counters", "spill", "temp", "time"}));
    QVERIFY(runTime.value("spill").toObject().value("count").toInt() >= 1);
}

namespace {

// The "run" entries of the announcements that have arrived, in order.
QStringList announcedRun(QUdpSocket &socket, QStringList *seen)
{
    while (socket.hasPendingDatagrams()) {
        QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(datagram.data(), datagram.size());
        const QJsonObject program = QJsonDocument::fromJson(datagram).object().value("program").toObject();
        const QJsonValue run = program.value("entries").toObject().value("run");
        if (run.isString())
            *seen << run.toString();
    }
    return *seen;
}

} // namespace

void tst_YitKibProgram::noDataOutsideARunAndTheAnnouncedRunState()
{
    // A fresh store: the defaults' RC trigger run enable must not put the boards into soft run.
    ProgramProcess program(QStringLiteral("qem-yit-kib"));
    QUdpSocket announcements;
    QVERIFY(announcements.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString target = QStringLiteral("127.0.0.1:%1").arg(announcements.localPort());
    QVERIFY(program.start({"--no-gui", "--simulate", "2", "--announce", target}));
    RcTestClient rc;
    QVERIFY(rc.connectTo(program.rcPort()));
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));
    QVERIFY(program.waitForLog(QRegularExpression("YIT-KIB-2\\] Connected")).hasMatch());

    // A while in Ready: no stream data (the per-spill status records are not run data), and the run
    // is announced as off. The program repeats its announcement at a fixed interval, longer than
    // several status reads: by the second one heard from here, a whole interval has passed.
    const auto streamBlocks = [&] { return dumpPayloads(program.dumpDir(), DravnetDump::StreamBlock).size(); };
    QStringList run;
    const auto heard = [&] { return announcedRun(announcements, &run).size(); };
    int until = heard() + 2;
    QTRY_VERIFY_WITH_TIMEOUT(heard() >= until, 20000);
    QCOMPARE(streamBlocks(), 0);
    QVERIFY2(!run.contains("true"), qPrintable(run.join(' ')));

    // A run: "true" while it goes, data inside it.
    rc.sendStart("fresh-1", 1);
    QVERIFY(rc.waitForState("Running"));
    QTRY_VERIFY_WITH_TIMEOUT(announcedRun(announcements, &run).endsWith("true"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(streamBlocks() > 0, 10000);
    const int inRun = streamBlocks();
    QTRY_VERIFY_WITH_TIMEOUT(streamBlocks() > inRun, 10000); // the stream flows

    // Stopped: "false" again, and no more data once what was on its way has landed.
    rc.sendStop("fresh-1", 1);
    QVERIFY(rc.waitForState("Ready"));
    QTRY_VERIFY_WITH_TIMEOUT(announcedRun(announcements, &run).endsWith("false"), 5000);
    // The next repeat of the announcement comes after what was on its way; the one after it a whole
    // repeat interval later, more than two status reads of every board.
    until = heard() + 1;
    QTRY_VERIFY_WITH_TIMEOUT(heard() >= until, 20000);
    const int afterRun = streamBlocks();
    until = heard() + 1;
    QTRY_VERIFY_WITH_TIMEOUT(heard() >= until, 20000);
    QCOMPARE(streamBlocks(), afterRun);
    announcedRun(announcements, &run);
    QCOMPARE(run.last(), QStringLiteral("false")); // what the last announcements say
    QCOMPARE(program.endCleanly(), QString());
}

QTEST_GUILESS_MAIN(tst_YitKibProgram)
#include "tst_YitKibProgram.moc"
