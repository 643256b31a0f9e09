// What the programs leave for others while they run, the real binaries under QProcess: one dump
// file per board and run, and an announcement that says where run control listens.

#include "DumpFileReader.h"
#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <qem-daq/device/DravnetDump.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkDatagram>
#include <QSet>
#include <QUdpSocket>
#include <QtTest>

namespace {

// The dump files of each board ("d0_1" for kind 0xD0, serial 1) that hold stream blocks, with their
// sequence numbers.
QMap<QString, QMap<QString, qint32>> streamFiles(const QString &dir)
{
    QMap<QString, QMap<QString, qint32>> boards;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.qdd")}, QDir::Files, QDir::Name)) {
        const DumpFile dump = readDump(QDir(dir).filePath(name));
        const bool stream = std::any_of(dump.records.cbegin(), dump.records.cend(), [](const DumpRecord &r) {
            return r.type == DravnetDump::StreamBlock;
        });
        if (stream)
            boards[name.section(QLatin1Char('_'), 0, 1)].insert(name, dump.seqNum);
    }
    return boards;
}

// Every one of `boards` has a stream file that `before` lacks.
bool eachBoardHasNewFile(const QString &dir, const QMap<QString, QMap<QString, qint32>> &before, int boards)
{
    const auto now = streamFiles(dir);
    if (now.size() < boards)
        return false;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto &old = before.value(it.key());
        if (std::none_of(it->keyBegin(), it->keyEnd(), [&](const QString &name) { return !old.contains(name); }))
            return false;
    }
    return true;
}

} // namespace

class tst_ProgramRuns : public QObject
{
    Q_OBJECT

private slots:
    void dumpFilePerBoardAndRun_data();
    void dumpFilePerBoardAndRun();
    void announcementNamesRunControl_data();
    void announcementNamesRunControl();
};

void tst_ProgramRuns::dumpFilePerBoardAndRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("qem-ovik2") << "qem-ovik2";
    QTest::newRow("qem-yit-kib") << "qem-yit-kib";
}

void tst_ProgramRuns::dumpFilePerBoardAndRun()
{
    QFETCH(QString, program);
    ProgramProcess process(program);
    QVERIFY(process.start({"--no-gui", "--simulate", "2"}));
    RcTestClient rc;
    QVERIFY(rc.connectTo(process.rcPort()));
    QVERIFY2(rc.pollStatusState(QStringLiteral("Ready")), qPrintable(process.log().right(4000)));

    QMap<QString, QMap<QString, qint32>> before = streamFiles(process.dumpDir());
    for (int run = 1; run <= 2; ++run) {
        rc.sendStart(QStringLiteral("dump"), run);
        QVERIFY(rc.waitForState(QStringLiteral("Running")));
        // Each board's stream of this run goes into a file of its own.
        QVERIFY2(QTest::qWaitFor([&] { return eachBoardHasNewFile(process.dumpDir(), before, 2); }, 10000),
                 qPrintable(QDir(process.dumpDir()).entryList().join(QLatin1Char(' '))));
        rc.sendStop(QStringLiteral("dump"), run);
        QVERIFY(rc.waitForState(QStringLiteral("Ready")));
        before = streamFiles(process.dumpDir());
    }
    // A reader tells the runs apart by the sequence number as well: one per file of a board.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QList<qint32> numbers = it->values();
        QVERIFY2(numbers.size() >= 2, qPrintable(it.key()));
        QCOMPARE(QSet<qint32>(numbers.cbegin(), numbers.cend()).size(), numbers.size());
    }
    QCOMPARE(process.endCleanly(), QString());
}

void tst_ProgramRuns::announcementNamesRunControl_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("qem-ovik2: the core announces") << "qem-ovik2";
    QTest::newRow("qem-yit-kib: the core records the interface") << "qem-yit-kib";
    QTest::newRow("qem-wox-gix: the framework announces") << "qem-wox-gix";
}

void tst_ProgramRuns::announcementNamesRunControl()
{
    QFETCH(QString, program);
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ProgramProcess process(program);
    QVERIFY(process.start({"--no-gui", "--simulate", "1", "--announce",
                           QStringLiteral("127.0.0.1:%1").arg(listener.localPort())}));

    // The run-control interface of an announcement: where a listener reaches the program.
    const auto runControl = [](const QJsonObject &datagram) {
        for (const QJsonValue &value : datagram.value("program").toObject().value("interfaces").toArray())
            if (value.toObject().value("type").toInt() == 1 && value.toObject().value("index").toInt() == 0)
                return value.toObject();
        return QJsonObject();
    };
    QJsonObject found;
    const bool announced = QTest::qWaitFor(
        [&] {
            while (listener.hasPendingDatagrams()) {
                const QJsonObject datagram = QJsonDocument::fromJson(listener.receiveDatagram().data()).object();
                if (datagram.value("event").toString() == QLatin1String("announce") && !runControl(datagram).isEmpty())
                    found = runControl(datagram);
            }
            return !found.isEmpty();
        },
        15000);
    QVERIFY2(announced, qPrintable(process.log().right(4000)));
    QCOMPARE(found.value("port").toInt(), int(process.rcPort()));
    QCOMPARE(found.value("address").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(found.value("enabled").toBool(), true);
    QCOMPARE(found.value("available").toBool(), true);
    QCOMPARE(process.endCleanly(), QString());
}

QTEST_GUILESS_MAIN(tst_ProgramRuns)
#include "tst_ProgramRuns.moc"
