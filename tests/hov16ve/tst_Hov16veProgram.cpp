// The program without a window, end to end: `qem-hov16ve --no-gui --simulate 1 --mqtt ...
// --metrics ...` against a real MQTT broker, a UDP socket for the metrics and a real run-control
// peer. The simulated board is created, connected, calibrated at connection and configured; its
// histograms are published at most once a second, every state change is published, the gate
// counters arrive as line protocol, and a remote start and stop run through the framework's own
// sequence with the run document on Running.

#include "FreePort.h"
#include "IsolatedEnvironment.h"
#include "MqttTestBroker.h"
#include "RcTestClient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QString histTopic = QStringLiteral("hov16ve/1");
const QString stateTopic = QStringLiteral("state/default/fsm/main");

// The names of the states published on the state topic, in order.
QStringList publishedStates(const MqttTestSubscriber &subscriber)
{
    QStringList states;
    for (const auto &message : subscriber.messages(stateTopic))
        states << QJsonDocument::fromJson(message.payload).object().value("name").toString();
    return states;
}

// Checks one histogram message against the published form; empty on success, else the fault.
// Its time stamp is compared with the time it was received, however long the test ran since.
QString checkHistMessage(const QByteArray &payload, qint64 receivedAtSecs)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &parseError);
    if (!doc.isObject())
        return QStringLiteral("not a JSON object: %1").arg(parseError.errorString());
    if (doc.toJson(QJsonDocument::Compact) != payload)
        return QStringLiteral("not written in Qt's compact form");
    const QJsonObject message = doc.object();
    if (QStringList(message.keys()) != QStringList{"cur_time", "hov_hists"})
        return QStringLiteral("keys %1").arg(message.keys().join(','));
    if (qAbs(qint64(message.value("cur_time").toDouble()) - receivedAtSecs) > 30)
        return QStringLiteral("cur_time %1 is not the time it was received (%2)")
            .arg(message.value("cur_time").toDouble())
            .arg(receivedAtSecs);
    const QJsonObject hists = message.value("hov_hists").toObject();
    for (auto it = hists.begin(); it != hists.end(); ++it) {
        const QJsonObject hist = it.value().toObject();
        if (QString::number(hist.value("ch").toInt()) != it.key())
            return QStringLiteral("histogram %1 has ch %2").arg(it.key()).arg(hist.value("ch").toInt());
        for (const char *key : {"gateCnt", "curGateTime", "sliceTime"})
            if (!hist.value(key).isDouble())
                return QStringLiteral("histogram %1 lacks %2").arg(it.key(), key);
        for (const char *key : {"plot", "time"}) {
            if (!hist.value(key).isArray())
                return QStringLiteral("histogram %1 lacks %2").arg(it.key(), key);
            for (const QJsonValue &point : hist.value(key).toArray())
                if (!point.toObject().value("x").isDouble() || !point.toObject().value("y").isDouble())
                    return QStringLiteral("histogram %1: a %2 point is not {x, y}").arg(it.key(), key);
        }
    }
    return QString();
}

} // namespace

class tst_Hov16veProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void readyOnlyWithTheBoardConfigured();
    void runsWithoutWindow();

private:
    bool waitForOutput(const QString &text, int timeoutMs);

    MqttTestBroker m_broker;
    QTemporaryDir m_dir;
    QProcess m_program;
    QByteArray m_output;
};

void tst_Hov16veProgram::initTestCase()
{
    QString error;
    if (!MqttTestBroker::isInstalled())
        QSKIP("the MQTT broker is not installed (Debian package mosquitto)");
    QVERIFY2(m_broker.start(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    const QString binary = qEnvironmentVariable("QEM_BIN_DIR") + QStringLiteral("/qem-hov16ve");
    QVERIFY2(QFile::exists(binary), qPrintable(binary));
    m_program.setProgram(binary);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_program, &QProcess::readyReadStandardOutput, this, [this] { m_output += m_program.readAllStandardOutput(); });
}

void tst_Hov16veProgram::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    if (QTest::currentTestFailed())
        qWarning().noquote() << "program output:\n" << QString::fromLocal8Bit(m_output.right(20000));
}

bool tst_Hov16veProgram::waitForOutput(const QString &text, int timeoutMs)
{
    const QByteArray wanted = text.toUtf8();
    return QTest::qWaitFor([&] { return m_output.contains(wanted) || m_program.state() == QProcess::NotRunning; }, timeoutMs)
        && m_output.contains(wanted);
}

void tst_Hov16veProgram::readyOnlyWithTheBoardConfigured()
{
    // A first start on an empty store: the stored (default) configuration is delivered before the
    // simulated board joins it, so the first Ready already has the board enabled, connected,
    // calibrated and configured (its entry is written in the same pass).
    QTemporaryDir dir;
    m_program.setProcessEnvironment(isolatedEnvironment(dir));
    m_program.setArguments({"--no-gui", "--simulate", "1", "--rc-port", QString::number(freeTcpPort()), "--db",
                            dir.filePath("first-start.sqlite")});
    m_output.clear();
    m_program.start();
    QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));
    QVERIFY(waitForOutput("NotReady -> Ready", 20000));
    QVERIFY(waitForOutput("calibrateDac:", 20000));
    const int ready = m_output.indexOf("NotReady -> Ready");
    const int joined = m_output.indexOf("Discovered board joins the device list (enabled)");
    const int connected = m_output.indexOf("[HOV16VE-1] Connected at 127.0.0.1");
    const int calibrated = m_output.indexOf("calibrateDac:");
    QVERIFY(joined >= 0 && joined < ready);
    QVERIFY(connected > joined && connected < ready);
    QVERIFY(calibrated > connected && calibrated < ready);
    m_program.terminate();
    QVERIFY(m_program.waitForFinished(10000));
}

void tst_Hov16veProgram::runsWithoutWindow()
{
    m_output.clear();
    MqttTestSubscriber subscriber;
    QVERIFY(subscriber.start(m_broker.port(), "#"));
    QTRY_VERIFY(subscriber.subscribed());

    QUdpSocket metrics;
    QVERIFY(metrics.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 rcPort = freeTcpPort();

    QVERIFY(QDir(m_dir.path()).mkpath("dump"));
    m_program.setProcessEnvironment(isolatedEnvironment(m_dir));
    m_program.setArguments({"--no-gui", "--simulate", "1", "--mqtt", QStringLiteral("127.0.0.1:%1").arg(m_broker.port()),
                            "--metrics", QStringLiteral("127.0.0.1:%1").arg(metrics.localPort()), "--rc-port",
                            QString::number(rcPort), "--db", m_dir.filePath("config.sqlite"), "--dump-dir",
                            m_dir.filePath("dump")});
    m_program.start();
    QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));

    // Created and connected, thresholds calibrated at the connection.
    QVERIFY(waitForOutput("[HOV16VE-1] Connected at 127.0.0.1", 20000));
    QVERIFY(waitForOutput("calibrateDac:", 20000));
    QVERIFY(!m_output.contains("Calibration failed"));

    // The run-control peer waits for Ready.
    RcTestClient rc;
    QTRY_VERIFY_WITH_TIMEOUT(rc.connectTo(rcPort, 500), 10000);
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));

    // Histograms: at most one message per second, each in the published form, with curves.
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.messages(histTopic).size() >= 4, 15000);
    const auto hists = subscriber.messages(histTopic);
    bool anyCurve = false;
    for (int i = 0; i < hists.size(); ++i) {
        const QString fault = checkHistMessage(hists.at(i).payload, hists.at(i).receivedAtSecs);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const QJsonObject all = QJsonDocument::fromJson(hists.at(i).payload).object().value("hov_hists").toObject();
        for (const QJsonValue &hist : all)
            anyCurve = anyCurve || !hist.toObject().value("time").toArray().isEmpty();
    }
    QVERIFY(anyCurve);
    // The exact spacing is the flush plan's (tst_HovHistFlushPlan). Received times carry the
    // broker's and a loaded machine's delays (one late message comes close before the next), so
    // the whole program is held only to the mean spacing after the first message.
    const qint64 span = hists.last().receivedMs - hists.at(1).receivedMs;
    const qint64 meanMs = span / (hists.size() - 2);
    QVERIFY2(meanMs >= 700, qPrintable(QStringLiteral("%1 messages %2 ms apart on average").arg(hists.size()).arg(meanMs)));

    // Gate counters as line protocol.
    QTRY_VERIFY_WITH_TIMEOUT(metrics.hasPendingDatagrams(), 10000);
    QByteArray point(int(metrics.pendingDatagramSize()), Qt::Uninitialized);
    metrics.readDatagram(point.data(), point.size());
    QVERIFY2(point.startsWith("daq.hov.counts,serial=1 "), point.constData());
    QVERIFY2(point.contains("fullGateCnt.0="), point.constData());
    QVERIFY2(point.contains("activeGateCnt.0="), point.constData());

    // A remote start and stop: the framework's sequence, the run document on Running.
    const int statesBefore = subscriber.messages(stateTopic).size();
    rc.sendStart("hov-run", 7);
    const QJsonObject document = rc.waitForEvent("runDocument", 15000);
    QVERIFY2(!document.isEmpty(), "no run document");
    QCOMPARE(document.value("run").toObject().value("runIndex").toString(), QString("hov-run"));
    QCOMPARE(document.value("run").toObject().value("runNumber").toInt(), 7);
    QCOMPARE(document.value("client").toObject().value("programType").toInt(), 18);
    // The applied configuration holds the board, enabled and fitted to its build parameters.
    QJsonObject board;
    for (const QJsonValue &entry : document.value("config").toObject().value("deviceConfigs").toArray())
        if (entry.toArray().at(0).toObject().value("serial").toString() == "1")
            board = entry.toArray().at(1).toObject();
    QVERIFY2(!board.isEmpty(), "the run document lacks the board");
    QCOMPARE(board.value("enabled").toBool(), true);
    const QJsonObject core = board.value("hovCoreConfig").toObject();
    QVERIFY(!core.value("hist").toObject().value("plotConfigs").toObject().isEmpty());
    QVERIFY(!core.value("inputs").toObject().isEmpty());
    QVERIFY(!core.value("thresholds").toObject().isEmpty());
    rc.sendStop("hov-run", 7);
    QVERIFY(rc.waitForState("Ready", 15000));

    // Every change went out on the state topic, in order.
    QTRY_VERIFY_WITH_TIMEOUT(publishedStates(subscriber).mid(statesBefore).size() >= 4, 5000);
    QCOMPARE(publishedStates(subscriber).mid(statesBefore), QStringList({"Starting", "Running", "Stopping", "Ready"}));
    const QJsonObject running = QJsonDocument::fromJson(subscriber.messages(stateTopic).at(statesBefore + 1).payload).object();
    QCOMPARE(running.value("state").toInt(), 6);

    QVERIFY(!m_output.contains("not written completely"));
    QVERIFY(!m_output.contains("Error on connect to device"));
}

QTEST_GUILESS_MAIN(tst_Hov16veProgram)
#include "tst_Hov16veProgram.moc"
