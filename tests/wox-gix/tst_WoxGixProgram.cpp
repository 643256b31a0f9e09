// The program as a process, end to end: `qem-wox-gix --no-gui --simulate 2` makes one unit of
// each kind, which are found, enabled, connected and configured, and report their TTL start-up
// settings; a run-control peer over TCP starts and stops a run and receives the run document with
// the run flags set. With its window, the window's editors put the units' TTL settings and the
// trees' enables into the configuration the run document carries, and the window closes cleanly
// on SIGTERM, keeping its settings.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <qem-daq/config/RecordJson.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>


namespace {

// The board configurations of a run document's configuration ([index, configuration] pairs).
QList<QJsonObject> boardEntries(const QJsonObject &config)
{
    QList<QJsonObject> entries;
    for (const QJsonValue &pair : config.value("deviceConfigs").toArray())
        entries << pair.toArray().at(1).toObject();
    return entries;
}

} // namespace

class tst_WoxGixProgram : public QObject
{
    Q_OBJECT

private slots:
    void runsWithoutWindow();
    void runsWithWindow();
};

void tst_WoxGixProgram::runsWithoutWindow()
{
    ProgramProcess program(QStringLiteral("qem-wox-gix"));
    QVERIFY2(QFile::exists(program.programPath()), qPrintable(program.programPath()));
    auto showLog = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "program output:\n" << program.log().right(20000);
    });
    QVERIFY(program.start({"--no-gui", "--simulate", "2"}));
    const auto logged = [&](const QString &text) {
        return QTest::qWaitFor([&] { return program.log().contains(text); }, 20000);
    };

    // Found and enabled, connected, their start-up settings reported.
    for (const char *ident : {"GIX40LVDS-1", "GIX16SFP-2"}) {
        QVERIFY2(logged(QStringLiteral("[%1] Discovered board joins the device list (enabled)").arg(ident)), ident);
        QVERIFY2(logged(QStringLiteral("[%1] Connected at 127.0.0.1").arg(ident)), ident);
        QVERIFY2(logged(QStringLiteral("[%1] TTL start-up setting: LEMO #1 In: ExtTrig, LEMO #2 Out: TofTrig").arg(ident)), ident);
    }

    RcTestClient rc;
    QTRY_VERIFY_WITH_TIMEOUT(rc.connectTo(program.rcPort(), 500), 10000);
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));
    QVERIFY(!program.log().contains("not written completely"));

    rc.sendStart(QStringLiteral("wox-run-7"), 7);
    QVERIFY(rc.waitForState(QStringLiteral("Running"), 20000));
    const QJsonObject document = rc.waitForEvent(QStringLiteral("runDocument"));
    const QJsonObject config = document.value("config").toObject();
    QVERIFY2(!config.isEmpty(), "the run document carries the configuration");
    const QList<QJsonObject> boards = boardEntries(config);
    QCOMPARE(boards.size(), 2);
    for (const QJsonObject &board : boards) {
        QVERIFY(board.value("enabled").toBool());
        QVERIFY(board.value("run").toBool());
    }
    QVERIFY(logged("Start completed successfully"));

    rc.sendStop(QStringLiteral("wox-run-7"), 7);
    QVERIFY(rc.waitForState(QStringLiteral("Ready"), 20000));
    QVERIFY(logged("Stopping completed successfully"));
}

void tst_WoxGixProgram::runsWithWindow()
{
    ProgramProcess program(QStringLiteral("qem-wox-gix"));
    auto showLog = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "program output:\n" << program.log().right(20000);
    });
    QVERIFY(program.start({"--simulate", "2"}));
    for (const char *ident : {"GIX40LVDS-1", "GIX16SFP-2"})
        QVERIFY2(program.waitForLog(QRegularExpression(QStringLiteral("\\[%1\\] TTL start-up setting").arg(ident))).hasMatch(),
                 ident);
    RcTestClient rc;
    QTRY_VERIFY_WITH_TIMEOUT(rc.connectTo(program.rcPort(), 500), 10000);
    QVERIFY(rc.pollStatusState(QStringLiteral("Ready")));

    rc.sendStart(QStringLiteral("wox-window-1"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Running"), 20000));
    QString error;
    const auto config = appConfigFromJson(rc.waitForEvent(QStringLiteral("runDocument")).value("config"), &error);
    QVERIFY2(config, qPrintable(error));
    // Without a window these stay empty: the TTL editors and the trees fill them.
    const ModularDeviceConfig lvds = config->deviceConfigs.value(DeviceIndex(0xE4, 1));
    const ModularDeviceConfig sfp = config->deviceConfigs.value(DeviceIndex(0xE5, 2));
    QVERIFY(lvds.run && sfp.run);
    QCOMPARE(lvds.gixTtlIoConfig.size(), 6);
    QCOMPARE(sfp.gixTtlIoConfig.size(), 4);
    QCOMPARE(lvds.gix40LvdsTofModules.size(), 4);
    QCOMPARE(lvds.gix40LvdsLumEn, QVector<bool>(16, true));
    QCOMPARE(sfp.gix16SfpTofEn, QVector<bool>(16, true));
    rc.sendStop(QStringLiteral("wox-window-1"), 1);
    QVERIFY(rc.waitForState(QStringLiteral("Ready"), 20000));

    // The window was closed, not killed: it wrote its settings.
    const QString fault = program.endCleanly({QStringLiteral("MainWindow/geometry"), QStringLiteral("MW/showTofTtlLogic")});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(tst_WoxGixProgram)
#include "tst_WoxGixProgram.moc"
