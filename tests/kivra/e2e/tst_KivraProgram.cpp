// qem-kivra without a window as a process: three simulated boards found, enabled and configured,
// and runs driven and refused by a run-control peer over TCP.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/DaqModule.h>
#include <qem-daq/config/RecordJson.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestKivraProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void peerRunsARunOnTheThreeBoards();
    void startsOutsideReadyAndLowerRunNumbersAreRefused();
    void stopOutsideARunIsRefusedWithoutError();

private:
    bool waitReady(int timeoutMs = 20000);
    QJsonObject waitWarning();

    ProgramProcess m_program{QStringLiteral("qem-kivra")};
    RcTestClient m_rc;
};

void TestKivraProgram::initTestCase()
{
    QVERIFY2(QFile::exists(m_program.programPath()), qPrintable(m_program.programPath()));
    QVERIFY2(m_program.start({QStringLiteral("--no-gui"), QStringLiteral("--simulate"), QStringLiteral("3")}),
             qPrintable(m_program.log()));
    QVERIFY(m_rc.connectTo(m_program.rcPort()));
    QVERIFY2(waitReady(), qPrintable(m_program.log()));
}

void TestKivraProgram::cleanupTestCase()
{
    m_program.stop();
}

bool TestKivraProgram::waitReady(int timeoutMs)
{
    return m_rc.pollStatusState(QStringLiteral("Ready"), timeoutMs);
}

QJsonObject TestKivraProgram::waitWarning()
{
    return m_rc.waitForEvent(QStringLiteral("warning"));
}

void TestKivraProgram::peerRunsARunOnTheThreeBoards()
{
    m_rc.sendStart(QStringLiteral("K-1"), 5);
    QVERIFY(m_rc.waitForState(QStringLiteral("Starting")));
    // The peer hears of Running before the document made on entering it.
    QVERIFY(m_rc.waitForState(QStringLiteral("Running")));
    const QJsonObject document = m_rc.waitForEvent(QStringLiteral("runDocument"));
    QVERIFY2(!document.isEmpty(), qPrintable(m_program.log()));
    QCOMPARE(document.value(QStringLiteral("run")).toObject().value(QStringLiteral("runIndex")).toString(),
             QStringLiteral("K-1"));
    QCOMPARE(document.value(QStringLiteral("client")).toObject().value(QStringLiteral("programType")).toInt(),
             int(DaqModule::KivraProgram));
    QString error;
    const auto config = appConfigFromJson(document.value(QStringLiteral("config")), &error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->getDeviceIndexEnabledMap().getEnabled().size(), 3);
    QVERIFY(config->isRun());
    for (const ModularDeviceConfig &board : qAsConst(config->deviceConfigs)) {
        QVERIFY(board.enabled && board.run);
        QCOMPARE(board.index.deviceId, DeviceId(0x89));
        // The channel count the board reported when it connected.
        QCOMPARE(board.ovikCoreConfig.nCh, 64u);
    }

    m_rc.sendStop(QStringLiteral("K-1"), 5);
    QVERIFY(m_rc.waitForState(QStringLiteral("Stopping")));
    QVERIFY(m_rc.waitForState(QStringLiteral("Ready")));
}

void TestKivraProgram::startsOutsideReadyAndLowerRunNumbersAreRefused()
{
    QVERIFY(waitReady());
    // The kept run is K-1 number 5: a lower number of the same index is refused even in Ready.
    m_rc.sendStart(QStringLiteral("K-1"), 3);
    QJsonObject refused = waitWarning();
    QCOMPARE(refused.value(QStringLiteral("text")).toString(),
             QStringLiteral("Previous runNumber(5) is greater that remote control runNumber(3)"));
    QCOMPARE(refused.value(QStringLiteral("run")).toObject().value(QStringLiteral("runNumber")).toInt(), 5);

    m_rc.sendStart(QStringLiteral("K-1"), 6);
    QVERIFY(m_rc.waitForState(QStringLiteral("Running")));
    m_rc.sendStart(QStringLiteral("K-2"), 1);
    refused = waitWarning();
    QCOMPARE(refused.value(QStringLiteral("text")).toString(),
             QStringLiteral("Application isn't in 'Ready' state (curState='Running')"));
    // Answered under the identity of the run that goes on.
    QCOMPARE(refused.value(QStringLiteral("run")).toObject().value(QStringLiteral("runIndex")).toString(),
             QStringLiteral("K-1"));
    m_rc.sendStop(QStringLiteral("K-1"), 6);
    QVERIFY(m_rc.waitForState(QStringLiteral("Ready")));
}

void TestKivraProgram::stopOutsideARunIsRefusedWithoutError()
{
    QVERIFY(waitReady());
    m_rc.sendStop(QStringLiteral("K-1"), 6);
    const QJsonObject refused = waitWarning();
    QCOMPARE(refused.value(QStringLiteral("text")).toString(),
             QStringLiteral("Application isn't in 'Running' state (curState='Ready')"));
    // Asked after the refusal, the program answers Ready, and told the peer of no state on the way
    // (it sends every state it enters to the peer, in order, before the answer).
    const int seen = m_rc.received().indexOf(refused) + 1;
    QVERIFY(seen > 0);
    m_rc.send({{QStringLiteral("cmd"), QStringLiteral("status")}});
    const QJsonObject status = m_rc.waitFor(
        [](const QJsonObject &o) { return o.value(QStringLiteral("reply")).toString() == QLatin1String("status"); });
    QCOMPARE(status.value(QStringLiteral("state")).toString(), QStringLiteral("Ready"));
    for (const QJsonObject &line : m_rc.received().mid(seen))
        QVERIFY2(line.value(QStringLiteral("event")).toString() != QLatin1String("state"),
                 qPrintable(QJsonDocument(line).toJson(QJsonDocument::Compact)));
}

QTEST_GUILESS_MAIN(TestKivraProgram)
#include "tst_KivraProgram.moc"
