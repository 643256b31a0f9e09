// The store file deleted under a running qem-ovik2: a run's versions are stored in a new file made
// at the path, with the selection, and said in a critical line; the program then ends cleanly
// without waiting for them. The real binary under QProcess.

#include "ProgramProcess.h"
#include "RcTestClient.h"

#include <lib-common/DaqModule.h>

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <csignal>

class tst_StoreFileDeleted : public QObject
{
    Q_OBJECT

private slots:
    void runAfterTheFileIsDeletedIsStoredInANewOne()
    {
        ProgramProcess program{QStringLiteral("qem-ovik2")};
        QVERIFY2(program.start({"--no-gui", "--simulate", "1"}), qPrintable(program.log()));
        RcTestClient rc;
        QVERIFY(rc.connectTo(program.rcPort()));
        QVERIFY2(rc.pollStatusState(QStringLiteral("Ready")), qPrintable(program.log().right(4000)));
        QVERIFY(QFile::remove(program.dbPath()));

        rc.sendStart(QStringLiteral("deleted"), 1);
        QVERIFY(rc.waitForState(QStringLiteral("Running")));
        rc.sendStop(QStringLiteral("deleted"), 1);
        QVERIFY(rc.waitForState(QStringLiteral("Ready")));
        QVERIFY(program.endWith(SIGTERM));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);

        const QString log = program.log();
        QVERIFY2(log.contains(QStringLiteral("Configuration database '%1' was deleted while in use").arg(program.dbPath())),
                 qPrintable(log.right(4000)));
        QVERIFY2(!log.contains(QStringLiteral("given up")), qPrintable(log.right(4000)));
        // The run's version (its run flags set) and the one after it, under the selected name.
        const QList<BaseDeviceAppConfig> versions = program.storedVersions(DaqModule::Ovik2Program);
        QVERIFY2(versions.size() >= 2, qPrintable(QString::number(versions.size())));
        const auto running = [](const BaseDeviceAppConfig &config) {
            return config.commonConfig.run
                || std::any_of(config.deviceConfigs.begin(), config.deviceConfigs.end(),
                               [](const ModularDeviceConfig &entry) { return entry.run; });
        };
        QVERIFY(std::any_of(versions.begin(), versions.end(), running));
        QVERIFY(!running(versions.last()));
    }
};

QTEST_GUILESS_MAIN(tst_StoreFileDeleted)
#include "tst_StoreFileDeleted.moc"
