// The program's configuration dispatcher: every setter commits, changed or not; the physical- and
// RC-trigger edits bring the calibration-trigger bits of the masks in line before the boards take
// the common settings, the spill edit does not; every commit sends the three blocks, in order.

#include "YitKibSignalRouter.h"
#include "config/KibConfigDispatcher.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const DeviceIndex boardA(0xE3, 1);
const DeviceIndex boardB(0xE3, 2);

// A dispatcher holding two boards whose own run flags differ from the common ones.
void addBoards(KibConfigDispatcher &d)
{
    BaseDeviceAppConfig config;
    config.findDevice(boardA).enabled = true;
    config.findDevice(boardA).kibCoreConfig.rcTrig.runEn = 0;
    config.findDevice(boardB).enabled = true;
    config.findDevice(boardB).kibCoreConfig.rcTrig.runEn = 1;
    d.setConfig(config);
}

} // namespace

class tst_KibConfigDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void everyCallCommits_data();
    void everyCallCommits();
    void physicalTriggerEdit();
    void rcTriggerEdit();
    void spillEditLeavesMasks();
    void withoutBoards();
    void blocksSentInOrder();
    void processInstance();
};

void tst_KibConfigDispatcher::everyCallCommits_data()
{
    QTest::addColumn<int>("setter");
    QTest::newRow("physical trigger") << 0;
    QTest::newRow("RC trigger") << 1;
    QTest::newRow("spill") << 2;
}

void tst_KibConfigDispatcher::everyCallCommits()
{
    QFETCH(int, setter);
    KibConfigDispatcher d;
    addBoards(d);
    QSignalSpy commits(&d, &BaseConfigDispatcher::configChanged);
    const ConfigKey before = d.getConfigKey();
    const PhysicalTriggerConfig block = d.getAppConfigCache().commonConfig.kibCoreConfig;
    for (int i = 0; i < 2; ++i) {
        if (setter == 0)
            d.setPhyTrigCfg(block);
        else if (setter == 1)
            d.setRcTrigCfg(block.rcTrig);
        else
            d.setSpillCfg(block.spill);
    }
    QCOMPARE(commits.size(), 2);
    QCOMPARE(d.getConfigKey(), before + 2);
}

void tst_KibConfigDispatcher::physicalTriggerEdit()
{
    KibConfigDispatcher d;
    addBoards(d);
    PhysicalTriggerConfig edit;
    edit.matchWin = 20;
    edit.calibTrigger.enabled = true; // the masks do not carry bit 16 yet
    edit.startMask = 0x3;
    edit.channels.resize(17);
    edit.channels[16].name = QStringLiteral("veto");
    edit.spill.auxValue7 = 9000;
    d.setPhyTrigCfg(edit);
    const BaseDeviceAppConfig &cache = d.getAppConfigCache();
    const PhysicalTriggerConfig &common = cache.commonConfig.kibCoreConfig;
    QCOMPARE(common.startMask, 0x10003u);
    QCOMPARE(common.readMask, 0x10000u);
    QCOMPARE(common.channels.size(), 17);
    QCOMPARE(common.spill.auxValue7, 9000u);
    for (const DeviceIndex &index : {boardA, boardB}) {
        const PhysicalTriggerConfig &board = cache.deviceConfigs.value(index).kibCoreConfig;
        QCOMPARE(board.startMask, 0x10003u); // unified after the masks were fixed
        QCOMPARE(board.matchWin, quint16(20));
        QCOMPARE(board.channels.at(16).name, QStringLiteral("veto"));
    }
    // A board keeps its own run enable.
    QCOMPARE(cache.deviceConfigs.value(boardA).kibCoreConfig.rcTrig.runEn, quint8(0));
    QCOMPARE(cache.deviceConfigs.value(boardB).kibCoreConfig.rcTrig.runEn, quint8(1));
}

void tst_KibConfigDispatcher::rcTriggerEdit()
{
    KibConfigDispatcher d;
    addBoards(d);
    // The calibration trigger is on, the masks do not say so: the RC edit mends them too.
    d.getAppConfigCache().commonConfig.kibCoreConfig.calibTrigger.enabled = true;
    RcTrigConfig rc;
    rc.auxReal1 = 50;
    rc.runEn = 0;
    d.setRcTrigCfg(rc);
    const BaseDeviceAppConfig &cache = d.getAppConfigCache();
    QCOMPARE(cache.commonConfig.kibCoreConfig.rcTrig, rc);
    QCOMPARE(cache.commonConfig.kibCoreConfig.readMask, 0x10000u);
    QCOMPARE(cache.deviceConfigs.value(boardA).kibCoreConfig.readMask, 0x10000u);
    QCOMPARE(cache.deviceConfigs.value(boardB).kibCoreConfig.rcTrig.auxReal1, 50.0);
    QCOMPARE(cache.deviceConfigs.value(boardB).kibCoreConfig.rcTrig.runEn, quint8(1));
}

void tst_KibConfigDispatcher::spillEditLeavesMasks()
{
    KibConfigDispatcher d;
    addBoards(d);
    PhysicalTriggerConfig &common = d.getAppConfigCache().commonConfig.kibCoreConfig;
    common.calibTrigger.enabled = true; // masks not in line: a spill edit leaves them so
    SpillConfig spill;
    spill.auxValue3 = 1500;
    d.setSpillCfg(spill);
    const BaseDeviceAppConfig &cache = d.getAppConfigCache();
    QCOMPARE(cache.commonConfig.kibCoreConfig.startMask, 0u);
    QCOMPARE(cache.commonConfig.kibCoreConfig.spill, spill);
    QCOMPARE(cache.deviceConfigs.value(boardA).kibCoreConfig.spill, spill);
    QCOMPARE(cache.deviceConfigs.value(boardA).kibCoreConfig.startMask, 0u);
}

void tst_KibConfigDispatcher::withoutBoards()
{
    KibConfigDispatcher d;
    QSignalSpy commits(&d, &BaseConfigDispatcher::configChanged);
    SpillConfig spill;
    spill.auxFlag = 1;
    d.setSpillCfg(spill);
    QCOMPARE(commits.size(), 1);
    QCOMPARE(d.getAppConfigCache().commonConfig.kibCoreConfig.spill.auxFlag, quint8(1));
    QVERIFY(d.getAppConfigCache().deviceConfigs.isEmpty());
    // The boards' channel counts change nothing.
    d.deviceInfoUpdated(boardA, 2, 16);
    QCOMPARE(commits.size(), 1);
}

void tst_KibConfigDispatcher::blocksSentInOrder()
{
    KibConfigDispatcher d;
    addBoards(d);
    QStringList order;
    SpillConfig spill;
    RcTrigConfig rc;
    PhysicalTriggerConfig phy;
    connect(&d, &BaseConfigDispatcher::configChanged, this, [&] { order << "config"; });
    connect(&d, &KibConfigDispatcher::spillCfgChanged, this, [&](const SpillConfig &c) { order << "spill"; spill = c; });
    connect(&d, &KibConfigDispatcher::rcTrigCfgChanged, this, [&](const RcTrigConfig &c) { order << "rc"; rc = c; });
    connect(&d, &KibConfigDispatcher::phyTrigCfgChanged, this, [&](const PhysicalTriggerConfig &c) { order << "phy"; phy = c; });
    RcTrigConfig edit;
    edit.auxWord1 = 4;
    d.setRcTrigCfg(edit);
    QCOMPARE(order, QStringList({"config", "spill", "rc", "phy"}));
    QCOMPARE(rc, edit);
    QCOMPARE(phy, d.getAppConfigCache().commonConfig.kibCoreConfig);
    QCOMPARE(spill, phy.spill);
}

void tst_KibConfigDispatcher::processInstance()
{
    KibConfigDispatcher *dispatcher = KibConfigDispatcher::instance();
    QVERIFY(dispatcher);
    QVERIFY(!dispatcher->parent());
    // One object for the process: the one the signal router links is this one.
    QCOMPARE(YitKibSignalRouter::instance().configDispatcher, static_cast<BaseConfigDispatcher *>(dispatcher));
}

QTEST_GUILESS_MAIN(tst_KibConfigDispatcher)
#include "tst_KibConfigDispatcher.moc"
