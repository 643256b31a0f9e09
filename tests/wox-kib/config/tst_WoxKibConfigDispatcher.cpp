// The program's dispatcher: the shared trigger logic carried into every controller (each keeping its
// own shapers, delays and TTL words), the TTL words of one controller, and their fitting to the
// word count the board reports, filled from the start-up words.

#include "config/WoxKibConfigDispatcher.h"

#include "Ek24Words.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const DeviceIndex boardA(0xE6, 1);
const DeviceIndex boardB(0xE6, 2);


} // namespace

// Every case starts from the two-board configuration that init commits, calls one setter of the
// dispatcher, and then checks two things: how many signals went out and what the cache holds. The
// number of commits matters as much as the content, since each commit is broadcast to all
// subscribers. The spies are made inside the cases, after init, so the commit made by init is not
// counted.
class tst_WoxKibConfigDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void fitting_data();
    void fitting();
    void triggerLogicReachesEveryBoardButNotTheirOwnMembers();
    void equalTriggerLogicCommitsNothing();
    void ttlEditCommitsOnceThenAnnounces();
    void buildParametersFitTheWordsFromTheStartupWords();
    void cachedBlocksGoOutWithTheCache();

private:
    // Points to the process-wide instance, which the test does not own. Its state outlives a case,
    // which is why init resets it.
    WoxKibConfigDispatcher *dispatcher = nullptr;
};

void tst_WoxKibConfigDispatcher::init()
{
    dispatcher = WoxKibConfigDispatcher::instance();
    // Start-up words kept from an earlier case would otherwise fill the lists of a later one.
    dispatcher->startupCfgs.clear();
    BaseDeviceAppConfig config;
    for (const DeviceIndex &index : {boardA, boardB}) {
        ModularDeviceConfig &board = config.findDevice(index);
        board.enabled = true;
        // The serial makes each board's values distinct: board A gets shapers {1, 7}, delay {10}
        // and TTL word {1}, board B gets {2, 7}, {20} and {2}. A value copied from one board to
        // the other would be noticed.
        board.woxKibConfig.inShaper = {quint16(index.serial), 7};
        board.woxKibConfig.inDelay = {quint16(10 * index.serial)};
        board.ek24TtlIoConfig = ek24Words({quint16(index.serial)});
    }
    dispatcher->setConfig(config);
}

// The fitted list has exactly n words. Existing words keep their places, each missing place takes
// the start-up word of the same position, and places beyond the start-up list become 0.
void tst_WoxKibConfigDispatcher::fitting_data()
{
    QTest::addColumn<QVector<quint16>>("current");
    QTest::addColumn<int>("n");
    QTest::addColumn<QVector<quint16>>("startup");
    QTest::addColumn<QVector<quint16>>("fitted");
    QTest::newRow("empty, 8 words, 5 start-up") << QVector<quint16>{} << 8 << QVector<quint16>{1, 2, 3, 4, 5}
                                                << QVector<quint16>{1, 2, 3, 4, 5, 0, 0, 0};
    QTest::newRow("cut") << QVector<quint16>{9, 8, 7, 6} << 2 << QVector<quint16>{1, 2, 3, 4} << QVector<quint16>{9, 8};
    // The added words are 3 and 4, the start-up words at positions 2 and 3, not 1 and 2 from the
    // front of the start-up list.
    QTest::newRow("grow from where the list ends") << QVector<quint16>{9, 8} << 4 << QVector<quint16>{1, 2, 3, 4}
                                                   << QVector<quint16>{9, 8, 3, 4};
    // With the length already right, the start-up words are not looked at, even though they
    // differ.
    QTest::newRow("same length") << QVector<quint16>{9, 8} << 2 << QVector<quint16>{1} << QVector<quint16>{9, 8};
    QTest::newRow("no start-up words") << QVector<quint16>{9} << 3 << QVector<quint16>{} << QVector<quint16>{9, 0, 0};
    QTest::newRow("zero words") << QVector<quint16>{9} << 0 << QVector<quint16>{1} << QVector<quint16>{};
}

void tst_WoxKibConfigDispatcher::fitting()
{
    QFETCH(QVector<quint16>, current);
    QFETCH(int, n);
    QFETCH(QVector<quint16>, startup);
    QFETCH(QVector<quint16>, fitted);
    QCOMPARE(fitEk24TtlIoConfig(ek24Words(current), n, ek24Words(startup)), ek24Words(fitted));
}

void tst_WoxKibConfigDispatcher::triggerLogicReachesEveryBoardButNotTheirOwnMembers()
{
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    QSignalSpy logic(dispatcher, &WoxKibConfigDispatcher::woxKibConfigChanged);
    // The edit begins from the cached common block, so only the four members changed below differ
    // from what is committed.
    WoxKibConfig edited = dispatcher->getAppConfigCache().commonConfig.woxKibConfig;
    edited.eastLogic = 1;
    edited.westThr = 4;
    edited.outLogic = 1;
    edited.phyTrigLut = QVector<unsigned short>(16, 0x0020);
    dispatcher->setWoxKibConfig(edited);

    // One commit covers the common block and both boards. A commit per board would show as a
    // higher count here.
    QCOMPARE(commits.count(), 1);
    QCOMPARE(logic.count(), 1);
    QCOMPARE(logic.first().at(0).value<WoxKibConfig>(), edited);
    const BaseDeviceAppConfig &cache = dispatcher->getAppConfigCache();
    QCOMPARE(cache.commonConfig.woxKibConfig, edited);
    // The common block is carried over member by member as far as the boards are concerned: the
    // trigger logic arrives, while the members that init made different per board must survive.
    for (const DeviceIndex &index : {boardA, boardB}) {
        const WoxKibConfig &board = cache.deviceConfigs.value(index).woxKibConfig;
        QCOMPARE(board.eastLogic, 1);
        QCOMPARE(board.westThr, quint8(4));
        QCOMPARE(board.outLogic, 1);
        QCOMPARE(board.phyTrigLut, edited.phyTrigLut);
        // A board's own shapers, delays and TTL words stay its own.
        QCOMPARE(board.inShaper, (QVector<unsigned short>{quint16(index.serial), 7}));
        QCOMPARE(board.inDelay, QVector<unsigned short>{quint16(10 * index.serial)});
        QCOMPARE(cache.deviceConfigs.value(index).ek24TtlIoConfig, ek24Words({quint16(index.serial)}));
    }
}

void tst_WoxKibConfigDispatcher::equalTriggerLogicCommitsNothing()
{
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    QSignalSpy logic(dispatcher, &WoxKibConfigDispatcher::woxKibConfigChanged);
    // Setting the block that is already held must end without a commit or an announcement. This
    // keeps an editor that writes back what it has just received from starting a loop.
    dispatcher->setWoxKibConfig(dispatcher->getAppConfigCache().commonConfig.woxKibConfig);
    QCOMPARE(commits.count(), 0);
    QCOMPARE(logic.count(), 0);
}

void tst_WoxKibConfigDispatcher::ttlEditCommitsOnceThenAnnounces()
{
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    QSignalSpy ttl(dispatcher, &WoxKibConfigDispatcher::ek24TtlIoConfigChanged);
    dispatcher->setEk24TtlIoConfig(boardB, ek24Words({4, 5}));
    QCOMPARE(commits.count(), 1);
    // The commit's own broadcast, then the edit's announcement for that board.
    QCOMPARE(ttl.count(), 3);
    QCOMPARE(ttl.last().at(0).value<DeviceIndex>(), boardB);
    QCOMPARE(ttl.last().at(1).value<Ek24TtlIoConfig>(), ek24Words({4, 5}));
    QCOMPARE(dispatcher->getAppConfigCache().deviceConfigs.value(boardB).ek24TtlIoConfig, ek24Words({4, 5}));

    // Neither equal words nor a board that is missing from the configuration leads to a commit, so
    // the count stays at 1. In particular, an unknown index does not add a board.
    dispatcher->setEk24TtlIoConfig(boardB, ek24Words({4, 5}));
    dispatcher->setEk24TtlIoConfig(DeviceIndex(0xE6, 99), ek24Words({1}));
    QCOMPARE(commits.count(), 1);
}

void tst_WoxKibConfigDispatcher::buildParametersFitTheWordsFromTheStartupWords()
{
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    // Start-up words alone change nothing.
    dispatcher->setEk24TtlIoStartupCfg(boardA, ek24Words({0x11, 0x22, 0x33, 0x44}));
    QCOMPARE(commits.count(), 0);

    // The first value is the word count. Board A holds {1}, so its own word stays in front and
    // positions 1 to 3 come from the start-up words, giving {1, 0x22, 0x33, 0x44}.
    dispatcher->setEk24TtlIoBuildParams(boardA, {4, 0, 0});
    QCOMPARE(commits.count(), 1);
    QCOMPARE(dispatcher->getAppConfigCache().deviceConfigs.value(boardA).ek24TtlIoConfig, ek24Words({1, 0x22, 0x33, 0x44}));

    // Only the count decides: the other two values change here, yet the list already has four
    // words and nothing is committed.
    dispatcher->setEk24TtlIoBuildParams(boardA, {4, 9, 9}); // same count
    dispatcher->setEk24TtlIoBuildParams(DeviceIndex(0xE6, 99), {4, 0, 0});
    QCOMPARE(commits.count(), 1);

    dispatcher->setEk24TtlIoBuildParams(boardA, {2, 0, 0});
    QCOMPARE(dispatcher->getAppConfigCache().deviceConfigs.value(boardA).ek24TtlIoConfig, ek24Words({1, 0x22}));
    // Growing again after the cut refills positions 2 and 3 from the start-up words. Only four of
    // those exist, so the fifth word is 0.
    dispatcher->setEk24TtlIoBuildParams(boardA, {5, 0, 0});
    QCOMPARE(dispatcher->getAppConfigCache().deviceConfigs.value(boardA).ek24TtlIoConfig,
             ek24Words({1, 0x22, 0x33, 0x44, 0}));
    // The three commits belong to the counts 4, 2 and 5. The repeated count and the unknown board
    // added none.
    QCOMPARE(commits.count(), 3);
    // The other board keeps its words.
    QCOMPARE(dispatcher->getAppConfigCache().deviceConfigs.value(boardB).ek24TtlIoConfig, ek24Words({2}));
}

void tst_WoxKibConfigDispatcher::cachedBlocksGoOutWithTheCache()
{
    QSignalSpy commits(dispatcher, &BaseConfigDispatcher::configChanged);
    QSignalSpy logic(dispatcher, &WoxKibConfigDispatcher::woxKibConfigChanged);
    QSignalSpy ttl(dispatcher, &WoxKibConfigDispatcher::ek24TtlIoConfigChanged);
    // Sending the cache repeats the whole set of signals without any change: the configuration and
    // the trigger logic once each, and the TTL words once per board in index order.
    dispatcher->sendCache();
    QCOMPARE(commits.count(), 1);
    QCOMPARE(logic.count(), 1);
    QCOMPARE(ttl.count(), 2);
    QCOMPARE(ttl.at(0).at(0).value<DeviceIndex>(), boardA);
    QCOMPARE(ttl.at(1).at(0).value<DeviceIndex>(), boardB);
}

QTEST_GUILESS_MAIN(tst_WoxKibConfigDispatcher)
#include "tst_WoxKibConfigDispatcher.moc"
