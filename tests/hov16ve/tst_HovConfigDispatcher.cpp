// The counter program's dispatcher applies its rules before a commit goes out: slice times limited
// (also in a whole document it receives), one enabled board, fitting to build parameters, the
// channel reset; and sends nothing for boards it does not hold or for unchanged settings.

#include "config/HovConfigDispatcher.h"

#include "MessageCapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The type 0xD8 is shared and only the serial differs. `board` is the entry oneBoard() makes,
// `otherBoard` is added by the tests that need a second, disabled entry, and `unknownBoard` is
// never put into a document, so finding it in the cache means a call created it.
const DeviceIndex board(0xD8, 0x10);
const DeviceIndex otherBoard(0xD8, 0x11);
const DeviceIndex unknownBoard(0xD8, 0x99);

// Builds a new document on each call, so two calls give separate but equal documents;
// equalDocumentSendsNothing() relies on that. findDevice() makes the entry in the empty document,
// and the subscript makes plot 0. No input entry is created, which matters for the counts in
// buildParametersFitTheBoard().
BaseDeviceAppConfig oneBoard()
{
    BaseDeviceAppConfig config;
    ModularDeviceConfig &entry = config.findDevice(board);
    entry.enabled = true;
    entry.hovCoreConfig.hist.plotConfigs[0].sliceTime = 1000;
    return config;
}

// Reads through value(), which adds nothing to the document: a missing board or plot yields a
// default slice time instead of an error.
quint32 sliceTimeOf(const BaseDeviceAppConfig &config, const DeviceIndex &index = board)
{
    return config.deviceConfigs.value(index).hovCoreConfig.hist.plotConfigs.value(0).sliceTime;
}

// A dispatcher holding `config`, committed once.
struct Fixture
{
    // Runs after both members exist, so the spy records the first commit too; clearing it lets
    // each test count from zero.
    explicit Fixture(const BaseDeviceAppConfig &config)
    {
        dispatcher.setConfig(config);
        commits.clear();
    }
    // Must stay above `commits`: members are initialised in declaration order, and the spy
    // connects to this object.
    HovConfigDispatcher dispatcher;
    QSignalSpy commits{&dispatcher, &BaseConfigDispatcher::configChanged};
};

} // namespace

// QtTest runs initTestCase() first, then the other slots in order; a slot ending in _data only
// supplies rows to the test of the same name. Each test makes its own dispatcher, so no cache
// carries over.
class tst_HovConfigDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceConfigIsLimitedBeforeTheCommit_data();
    void deviceConfigIsLimitedBeforeTheCommit();
    void deviceConfigUnchangedOrUnknown();
    void wholeDocumentIsLimited();
    void wholeDocumentLimitedBackToTheCache();
    void equalDocumentSendsNothing();
    void oneEnabledBoardIsKept();
    void buildParametersFitTheBoard();
    void buildParametersForUnknownBoard();
    void resetChannelsSendsOnce();
};

// QSignalSpy stores signal arguments as QVariant, which needs their types registered by name
// before a spy records them. The tests read argument 1 back as a BaseDeviceAppConfig.
void tst_HovConfigDispatcher::initTestCase()
{
    qRegisterMetaType<ConfigKey>("ConfigKey");
    qRegisterMetaType<BaseDeviceAppConfig>("BaseDeviceAppConfig");
}

// 4294967 is the largest slice time let through: 4294968 is cut by one, the limit itself passes,
// and 20 stays. No row ends at the fixture's 1000, so each one is a real change and must commit.
void tst_HovConfigDispatcher::deviceConfigIsLimitedBeforeTheCommit_data()
{
    QTest::addColumn<quint32>("sliceTime");
    QTest::addColumn<quint32>("sent");
    QTest::newRow("above the limit") << quint32(4294968) << quint32(4294967);
    QTest::newRow("at the limit") << quint32(4294967) << quint32(4294967);
    QTest::newRow("ordinary") << quint32(20) << quint32(20);
}

void tst_HovConfigDispatcher::deviceConfigIsLimitedBeforeTheCommit()
{
    QFETCH(quint32, sliceTime);
    QFETCH(quint32, sent);
    Fixture f(oneBoard());
    // value() returns a copy, so the edit stays out of the dispatcher's cache until
    // setDeviceConfig() is called.
    ModularDeviceConfig entry = f.dispatcher.getAppConfigCache().deviceConfigs.value(board);
    entry.hovCoreConfig.hist.plotConfigs[0].sliceTime = sliceTime;
    MessageCapture log;
    f.dispatcher.setDeviceConfig(board, entry);
    QCOMPARE(f.commits.size(), 1);
    QCOMPARE(sliceTimeOf(f.commits.last().at(1).value<BaseDeviceAppConfig>()), sent);
    QVERIFY(log.contains(QStringLiteral("device config changed by")));
}

void tst_HovConfigDispatcher::deviceConfigUnchangedOrUnknown()
{
    Fixture f(oneBoard());
    MessageCapture log;
    // Handing the cached entry back is no change, so neither a commit nor the log line may follow.
    f.dispatcher.setDeviceConfig(board, f.dispatcher.getAppConfigCache().deviceConfigs.value(board));
    ModularDeviceConfig stranger;
    stranger.enabled = true;
    // The entry is enabled and differs from anything held, yet a board outside the document must
    // be ignored, not added.
    f.dispatcher.setDeviceConfig(unknownBoard, stranger);
    QCOMPARE(f.commits.size(), 0);
    QVERIFY(!log.contains(QStringLiteral("device config changed by")));
    QVERIFY(!f.dispatcher.getAppConfigCache().deviceConfigs.contains(unknownBoard));
}

void tst_HovConfigDispatcher::wholeDocumentIsLimited()
{
    Fixture f(oneBoard());
    BaseDeviceAppConfig edited = oneBoard();
    edited.findDevice(board).hovCoreConfig.hist.plotConfigs[0].sliceTime = 5000000;
    // Plot 1 is absent from the held document and is made by the subscript, which shows that new
    // plots are limited as well as edited ones.
    edited.findDevice(board).hovCoreConfig.hist.plotConfigs[1].sliceTime = 4294968;
    f.dispatcher.setConfig(edited);
    QCOMPARE(f.commits.size(), 1);
    const BaseDeviceAppConfig sent = f.commits.last().at(1).value<BaseDeviceAppConfig>();
    QCOMPARE(sliceTimeOf(sent), quint32(4294967));
    QCOMPARE(sent.deviceConfigs.value(board).hovCoreConfig.hist.plotConfigs.value(1).sliceTime, quint32(4294967));
    // The cache must hold the limited value too, or it would differ from what was sent.
    QCOMPARE(sliceTimeOf(f.dispatcher.getAppConfigCache()), quint32(4294967));
}

void tst_HovConfigDispatcher::wholeDocumentLimitedBackToTheCache()
{
    BaseDeviceAppConfig limited = oneBoard();
    limited.findDevice(board).hovCoreConfig.hist.plotConfigs[0].sliceTime = 4294967;
    Fixture f(limited);
    // An editor still holding a value beyond the limit gets the document everybody holds.
    BaseDeviceAppConfig edited = limited;
    edited.findDevice(board).hovCoreConfig.hist.plotConfigs[0].sliceTime = 4294999;
    f.dispatcher.setConfig(edited);
    // After limiting, 4294999 becomes 4294967 and the document equals the cache, yet one commit is
    // due. Skipping commits by comparing only the limited document would leave the sender with its
    // own value.
    QCOMPARE(f.commits.size(), 1);
    QCOMPARE(f.commits.last().at(1).value<BaseDeviceAppConfig>(), limited);
}

void tst_HovConfigDispatcher::equalDocumentSendsNothing()
{
    Fixture f(oneBoard());
    f.dispatcher.setConfig(oneBoard());
    QCOMPARE(f.commits.size(), 0);
}

void tst_HovConfigDispatcher::oneEnabledBoardIsKept()
{
    BaseDeviceAppConfig config;
    for (quint64 serial : {1, 2, 3})
        config.findDevice(DeviceIndex(0xD8, serial)).enabled = true;
    config.findDevice(DeviceIndex(0xD8, 4)).enabled = false;
    // No Fixture here: it would clear the very commit this test looks at.
    HovConfigDispatcher dispatcher;
    QSignalSpy commits(&dispatcher, &BaseConfigDispatcher::configChanged);
    MessageCapture log;
    dispatcher.setConfig(config);
    QCOMPARE(log.count(QStringLiteral("More then one device in Hov16ve config!")), 1);
    QCOMPARE(commits.size(), 1);
    const BaseDeviceAppConfig sent = commits.last().at(1).value<BaseDeviceAppConfig>();
    // Of the enabled serials 1, 2 and 3 the lowest stays on.
    QCOMPARE(sent.getDeviceIndexEnabledMap().getEnabled(), QSet<DeviceIndex>{DeviceIndex(0xD8, 1)});
    QCOMPARE(sent.deviceConfigs.size(), 4); // the others switched off
    QVERIFY(sent.deviceConfigs.contains(DeviceIndex(0xD8, 4)));
    // Serial 4 is not named, since it was disabled before and nothing was switched off there.
    QCOMPARE(dispatcher.boardWarning(), QStringLiteral("More then one device in Hov16ve config! HOV16VE-1 is used, "
                                                       "HOV16VE-2, HOV16VE-3 switched off"));
    QCOMPARE(dispatcher.getAppConfigCache(), sent);
}

void tst_HovConfigDispatcher::buildParametersFitTheBoard()
{
    BaseDeviceAppConfig config = oneBoard();
    config.findDevice(otherBoard).enabled = false;
    Fixture f(config);
    // Made after the fixture, so the signals of the first setConfig() are not counted.
    QSignalSpy boards(&f.dispatcher, &BaseConfigDispatcher::deviceConfigChanged);
    HovBuildParams params;
    // In order: 16 channels give 16 thresholds, 4 histograms give 4 plots, and 2 give the two
    // monitor flags. The stream value 4 below sizes histCeEn.
    params.input = HovInputBuildParams{16, 4, 2};
    params.stream = HovStreamBuildParams{4};
    f.dispatcher.setBuildParameters(board, params);
    QCOMPARE(f.commits.size(), 1);
    const HovCoreConfig fitted = f.commits.last().at(1).value<BaseDeviceAppConfig>().deviceConfigs.value(board).hovCoreConfig;
    QCOMPARE(fitted.hist.plotConfigs.size(), 4);
    QCOMPARE(fitted.inputs.size(), 3); // entry 0 existed already: inputs 1 to 3 are made
    QCOMPARE(fitted.thresholds.size(), 16);
    QCOMPARE(fitted.stream.ceMonitorEn.size(), 2);
    QCOMPARE(fitted.stream.histCeEn.size(), 4);
    // The other board is left as it was.
    QCOMPARE(f.dispatcher.getAppConfigCache().deviceConfigs.value(otherBoard).hovCoreConfig, HovCoreConfig());
    QCOMPARE(boards.size(), 2); // one per board entry
}

void tst_HovConfigDispatcher::buildParametersForUnknownBoard()
{
    Fixture f(oneBoard());
    HovBuildParams params;
    params.input = HovInputBuildParams{16, 4, 2};
    // These parameters would change a held board; for an unknown one they must not create an entry
    // either.
    f.dispatcher.setBuildParameters(unknownBoard, params);
    QCOMPARE(f.commits.size(), 0);
    QVERIFY(!f.dispatcher.getAppConfigCache().deviceConfigs.contains(unknownBoard));
}

void tst_HovConfigDispatcher::resetChannelsSendsOnce()
{
    BaseDeviceAppConfig config = oneBoard();
    config.findDevice(board).hovCoreConfig.inputs[0].ch = 9;
    config.findDevice(board).hovCoreConfig.inputs[1].ch = 9;
    config.findDevice(otherBoard).enabled = false;
    // Sits on a disabled board: the reset covers it as well, turning channel 0 of input 2 into 2,
    // and both boards go out in a single commit.
    config.findDevice(otherBoard).hovCoreConfig.inputs[2].ch = 0;
    Fixture f(config);
    f.dispatcher.resetConfigHistCh();
    QCOMPARE(f.commits.size(), 1);
    const BaseDeviceAppConfig sent = f.commits.last().at(1).value<BaseDeviceAppConfig>();
    QCOMPARE(sent.deviceConfigs.value(board).hovCoreConfig.inputs.value(0).ch, quint16(0));
    QCOMPARE(sent.deviceConfigs.value(board).hovCoreConfig.inputs.value(1).ch, quint16(1));
    QCOMPARE(sent.deviceConfigs.value(otherBoard).hovCoreConfig.inputs.value(2).ch, quint16(2));
}

QTEST_GUILESS_MAIN(tst_HovConfigDispatcher)
#include "tst_HovConfigDispatcher.moc"
