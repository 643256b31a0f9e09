// qem-wox-kib as a process without a window: two simulated controllers found, enabled and
// configured; runs driven by a run-control peer over TCP, each numbered for its data streams (the
// first 100, an aborted one using up its number) and reset on Preparing; the run document with the
// run flags and the TTL words fitted to the boards; soft run only while a run is going. With its
// window the channel model sizes the controller's shapers, delays and enables in the configuration
// the run document carries, and SIGTERM closes the window, which keeps its settings.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The configuration of one board in a run document's configuration.
QJsonObject boardEntry(const QJsonObject &config, const QString &serial)
{
    for (const QJsonValue &entry : config.value(QStringLiteral("deviceConfigs")).toArray())
        if (entry.toArray().at(0).toObject().value(QStringLiteral("serial")).toString() == serial)
            return entry.toArray().at(1).toObject();
    return {};
}

} // namespace

class tst_WoxKibProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void runsAreNumberedAndDocumented();
    void runsWithWindow();

private:
    bool waitReady(int timeoutMs = 20000);
    bool connectPeer();
    QString output() const { return m_program.log(); }
    QString dumpDir() const { return m_program.dir().filePath(QStringLiteral("dump")); }
    // The dump files' sequence numbers per board serial ("1" -> {100, ...}).
    QMap<QString, QSet<int>> dumpSequences() const;
    // Waits for `count` more of the program's announcements. It repeats them at a fixed interval,
    // far longer than a board's stream interval, and between them only when its description
    // changes: by the second one heard after a point where nothing changes, a whole interval of the
    // program's own time has passed.
    bool hearAnnouncements(int count);

    ProgramProcess m_program{QStringLiteral("qem-wox-kib")};
    std::unique_ptr<RcTestClient> m_rc;
    QUdpSocket m_announcements;
    int m_heard = 0;
};

void tst_WoxKibProgram::initTestCase()
{
    QVERIFY(m_program.dir().isValid());
    QVERIFY2(QFile::exists(m_program.programPath()), qPrintable(m_program.programPath()));
    QVERIFY(m_announcements.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY2(m_program.start({QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("2"),
                              QStringLiteral("--announce"), QStringLiteral("127.0.0.1:%1").arg(m_announcements.localPort())}),
             qPrintable(output().right(4000)));
    QVERIFY2(connectPeer(), qPrintable(output().right(4000)));
    QTRY_VERIFY_WITH_TIMEOUT(output().contains(QStringLiteral("[WOX-KIB-1] Connected at 127.0.0.1"))
                                 && output().contains(QStringLiteral("[WOX-KIB-2] Connected at 127.0.0.1")), 20000);
    QVERIFY(waitReady());
}

bool tst_WoxKibProgram::connectPeer()
{
    // The program takes one peer at a time and may not have seen the previous one go yet.
    const auto taken = [this] {
        m_rc = std::make_unique<RcTestClient>();
        if (!m_rc->connectTo(m_program.rcPort(), 2000))
            return false;
        m_rc->send({{QStringLiteral("cmd"), QStringLiteral("status")}});
        const QJsonObject reply = m_rc->waitFor([](const QJsonObject &o) { return o.contains(QStringLiteral("reply")); }, 2000);
        return reply.value(QStringLiteral("reply")).toString() == QLatin1String("status");
    };
    return QTest::qWaitFor(taken, 20000);
}

void tst_WoxKibProgram::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "program output:\n" << output().right(20000);
}

bool tst_WoxKibProgram::waitReady(int timeoutMs)
{
    return m_rc->pollStatusState(QStringLiteral("Ready"), timeoutMs);
}

QMap<QString, QSet<int>> tst_WoxKibProgram::dumpSequences() const
{
    QMap<QString, QSet<int>> sequences;
    static const QRegularExpression name(QStringLiteral("^e6_([0-9a-f]+)_(-?[0-9]+)_.*\\.qdd$"));
    for (const QFileInfo &file : QDir(dumpDir()).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(file.fileName());
        if (match.hasMatch())
            sequences[match.captured(1)].insert(match.captured(2).toInt());
    }
    return sequences;
}

bool tst_WoxKibProgram::hearAnnouncements(int count)
{
    const auto read = [this] {
        while (m_announcements.hasPendingDatagrams()) {
            m_announcements.receiveDatagram();
            ++m_heard;
        }
        return m_heard;
    };
    const int until = read() + count;
    return QTest::qWaitFor([&] { return read() >= until; }, 20000);
}

void tst_WoxKibProgram::runsAreNumberedAndDocumented()
{
    // Found, enabled and connected (above); nothing streams while no run goes (soft run off at every
    // write).
    QVERIFY(hearAnnouncements(2));
    QVERIFY(dumpSequences().isEmpty());

    // Run 1: the whole sequence and the document.
    m_rc->send({{QStringLiteral("cmd"), QStringLiteral("start")}, {QStringLiteral("runIndex"), QStringLiteral("wox-1")},
                {QStringLiteral("runNumber"), 11}, {QStringLiteral("startEvNum"), 500}});
    QVERIFY(m_rc->waitForState(QStringLiteral("Preparing")));
    QVERIFY(m_rc->waitForState(QStringLiteral("Starting")));
    // The peer hears of the state before the document made on entering it.
    QVERIFY(m_rc->waitForState(QStringLiteral("Running")));
    const QJsonObject document = m_rc->waitForEvent(QStringLiteral("runDocument"), 15000);
    QVERIFY2(!document.isEmpty(), "no run document");
    QCOMPARE(document.value(QStringLiteral("run")).toObject().value(QStringLiteral("runIndex")).toString(), QStringLiteral("wox-1"));
    QCOMPARE(document.value(QStringLiteral("client")).toObject().value(QStringLiteral("programType")).toInt(), 17);
    const QJsonObject config = document.value(QStringLiteral("config")).toObject();
    for (const QString &serial : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QJsonObject board = boardEntry(config, serial);
        QVERIFY2(!board.isEmpty(), qPrintable(QStringLiteral("board %1 missing").arg(serial)));
        QCOMPARE(board.value(QStringLiteral("enabled")).toBool(), true);
        QCOMPARE(board.value(QStringLiteral("run")).toBool(), true);
        QCOMPARE(board.value(QStringLiteral("runEn")).toInt(), 1);
        QCOMPARE(board.value(QStringLiteral("kibCoreConfig")).toObject().value(QStringLiteral("rcTrig")).toObject()
                     .value(QStringLiteral("runEn")).toInt(), 1);
        // The TTL list took the board's 8 words from its start-up words.
        const QJsonArray ttl = board.value(QStringLiteral("ek24TtlIoConfig")).toArray();
        QCOMPARE(ttl.size(), 8);
        QCOMPARE(ttl.at(1).toObject().value(QStringLiteral("value")).toInt(), 0x0102);
    }
    QTRY_VERIFY_WITH_TIMEOUT(dumpSequences().value(QStringLiteral("1")).contains(100)
                                 && dumpSequences().value(QStringLiteral("2")).contains(100), 5000);
    m_rc->sendStop(QStringLiteral("wox-1"), 11);
    QVERIFY(m_rc->waitForState(QStringLiteral("Stopping")));
    QVERIFY(m_rc->waitForState(QStringLiteral("Ready")));

    // Run 2: the peer goes away right after asking for it; whether the run is aborted or goes on,
    // it has taken its number.
    m_rc->sendStart(QStringLiteral("wox-2"), 12);
    QVERIFY(m_rc->waitForState(QStringLiteral("Preparing"), 5000));
    m_rc->socket().disconnectFromHost();
    if (m_rc->socket().state() != QAbstractSocket::UnconnectedState)
        m_rc->socket().waitForDisconnected(2000);
    QVERIFY(connectPeer());
    // Settled in Ready or Running: asked once, then told (every state it enters comes after the reply).
    const auto settled = [](const QString &state) {
        return state == QLatin1String("Ready") || state == QLatin1String("Running");
    };
    m_rc->send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    QString state = m_rc->waitFor([](const QJsonObject &o) { return o.value(QStringLiteral("reply")) == QLatin1String("status"); })
                        .value(QStringLiteral("state"))
                        .toString();
    if (!settled(state))
        state = m_rc->waitFor(
                        [&](const QJsonObject &o) {
                            return o.value(QStringLiteral("event")) == QLatin1String("state")
                                && settled(o.value(QStringLiteral("state")).toString());
                        },
                        15000)
                    .value(QStringLiteral("state"))
                    .toString();
    if (state == QLatin1String("Running"))
        m_rc->sendStop(QStringLiteral("wox-2"), 12);
    QVERIFY(waitReady());

    // Run 3: the next number.
    m_rc->sendStart(QStringLiteral("wox-3"), 13);
    QVERIFY(m_rc->waitForState(QStringLiteral("Running"), 15000));
    QTRY_VERIFY_WITH_TIMEOUT(dumpSequences().value(QStringLiteral("1")).contains(102)
                                 && dumpSequences().value(QStringLiteral("2")).contains(102), 5000);
    m_rc->sendStop(QStringLiteral("wox-3"), 13);
    QVERIFY(m_rc->waitForState(QStringLiteral("Ready")));

    // Stopped, the boards stream no more.
    const auto sizes = [this] {
        QStringList list;
        for (const QFileInfo &file : QDir(dumpDir()).entryInfoList(QDir::Files, QDir::Name))
            list << QStringLiteral("%1=%2").arg(file.fileName()).arg(file.size());
        return list;
    };
    QVERIFY(hearAnnouncements(1)); // what was on its way has landed
    const QStringList afterStop = sizes();
    QVERIFY(hearAnnouncements(2));
    QCOMPARE(sizes(), afterStop);
    for (const QSet<int> &sequences : dumpSequences())
        for (int seq : sequences)
            QVERIFY2(seq >= 100 && seq <= 102, qPrintable(QString::number(seq)));

    QVERIFY(!output().contains(QStringLiteral("not written completely")));
    QVERIFY(!output().contains(QStringLiteral("Error on connect to device")));
    QVERIFY(output().contains(QStringLiteral("Start completed successfully")));
    QVERIFY(output().contains(QStringLiteral("Stopping completed successfully")));
}

void tst_WoxKibProgram::runsWithWindow()
{
    ProgramProcess program(QStringLiteral("qem-wox-kib"));
    auto showLog = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "program output:\n" << program.log().right(20000);
    });
    QVERIFY(program.start({QStringLiteral("--simulate"), QStringLiteral("1")}));
    RcTestClient rc;
    QTRY_VERIFY_WITH_TIMEOUT(rc.connectTo(program.rcPort(), 500), 10000);
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));
    rc.sendStart(QStringLiteral("wox-window"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Running"), 15000));
    const QJsonObject board = boardEntry(rc.waitForEvent(QStringLiteral("runDocument")).value(QStringLiteral("config")).toObject(),
                                         QStringLiteral("1"));
    QVERIFY(board.value(QStringLiteral("run")).toBool());
    // Without a window these stay empty: the channel model sizes them from the build parameters.
    const QJsonObject logic = board.value(QStringLiteral("woxKibConfig")).toObject();
    QCOMPARE(logic.value(QStringLiteral("inShaper")).toArray().size(), 16);
    QCOMPARE(logic.value(QStringLiteral("inDelay")).toArray().size(), 16);
    QCOMPARE(board.value(QStringLiteral("gix16SfpTofEn")).toArray().size(), 16);
    rc.sendStop(QStringLiteral("wox-window"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Ready")));

    // The window was closed, not killed: it wrote its settings.
    const QString fault = program.endCleanly({QStringLiteral("MainWindow/geometry"), QStringLiteral("MW/showStartStop")});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(tst_WoxKibProgram)
#include "tst_WoxKibProgram.moc"
