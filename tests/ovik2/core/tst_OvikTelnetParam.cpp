// The text remote control's parameters: what a client may set, the texts of refusals, and how a
// parameter lands in the configuration (template and every board).

#include "OvikTelnetRemoteControl.h"

#include <lib-common/BaseDeviceAppConfig.h>

#include <QtTest>

// Tests the two free functions behind the text port directly, with no socket and no running
// program. parseOvikTelnetParam turns a key and a value text into a typed parameter or a refusal
// text, and applyOvikTelnetParam writes such a parameter into a BaseDeviceAppConfig. Qt Test feeds
// parse() and apply() row by row from the slots of the same name ending in _data. Each case builds
// its own configuration, so the cases can run in any order.
class TestOvikTelnetParam : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void apply_data();
    void apply();
    void applyWithoutBoardsChangesTheTemplate();
    void runTimeLimitZeroKeepsTheLimit();
};

using Key = OvikTelnetParam::Key;

// Refused rows carry 0 for expectedKey and expectedValue as mere fillers, and accepted rows carry
// an empty error; parse() compares neither of these.
void TestOvikTelnetParam::parse_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("expectedKey");
    QTest::addColumn<quint32>("expectedValue");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("unknownKey");

    // Starts at the closing bracket because each row puts the opening text and its key in front,
    // so LAT gives "Undefined remote param(LAT) use one of these: lat matchWin runTimeLimit".
    const QString unknownTail = QStringLiteral(") use one of these: lat matchWin runTimeLimit");
    QTest::newRow("lat 20") << "lat" << "20" << true << int(Key::Latency) << 20u << "" << false;
    QTest::newRow("lat 0") << "lat" << "0" << true << int(Key::Latency) << 0u << "" << false;
    // The value is carried as quint32, yet lat stops at the signed 32-bit maximum: 2147483647
    // passes and the next number is refused.
    QTest::newRow("lat int max") << "lat" << "2147483647" << true << int(Key::Latency) << 2147483647u << "" << false;
    QTest::newRow("lat above int") << "lat" << "2147483648" << false << 0 << 0u
                                   << "Invalid value (2147483648) for key (lat)" << false;
    QTest::newRow("lat negative") << "lat" << "-1" << false << 0 << 0u << "Invalid value (-1) for key (lat)" << false;
    // Cut to 32 bits this value would become 0, which is a valid lat, so the range has to be
    // checked before narrowing.
    QTest::newRow("lat 2^32") << "lat" << "4294967296" << false << 0 << 0u
                              << "Invalid value (4294967296) for key (lat)" << false;
    // QString's own number conversion would read +5 as 5; the refusal pins a stricter rule.
    QTest::newRow("lat plus sign") << "lat" << "+5" << false << 0 << 0u << "Invalid value (+5) for key (lat)" << false;
    QTest::newRow("lat hex") << "lat" << "0x10" << false << 0 << 0u << "Invalid value (0x10) for key (lat)" << false;
    QTest::newRow("matchWin 12") << "matchWin" << "12" << true << int(Key::MatchWin) << 12u << "" << false;
    QTest::newRow("matchWin abc") << "matchWin" << "abc" << false << 0 << 0u
                                  << "Invalid value (abc) for key (matchWin)" << false;
    QTest::newRow("matchWin negative") << "matchWin" << "-8" << false << 0 << 0u
                                       << "Invalid value (-8) for key (matchWin)" << false;
    QTest::newRow("matchWin fraction") << "matchWin" << "1.5" << false << 0 << 0u
                                       << "Invalid value (1.5) for key (matchWin)" << false;
    QTest::newRow("runTimeLimit 300") << "runTimeLimit" << "300" << true << int(Key::RunTimeLimit) << 300u << "" << false;
    QTest::newRow("runTimeLimit 0") << "runTimeLimit" << "0" << true << int(Key::RunTimeLimit) << 0u << "" << false;
    // Unlike lat, this key uses the whole unsigned range: 4294967295 passes, and one more is
    // refused.
    QTest::newRow("runTimeLimit uint max") << "runTimeLimit" << "4294967295" << true << int(Key::RunTimeLimit)
                                           << 4294967295u << "" << false;
    QTest::newRow("runTimeLimit 2^32") << "runTimeLimit" << "4294967296" << false << 0 << 0u
                                       << "Invalid value (4294967296) for key (runTimeLimit)" << false;
    QTest::newRow("runTimeLimit -5") << "runTimeLimit" << "-5" << false << 0 << 0u
                                     << "Invalid value (-5) for key (runTimeLimit)" << false;
    // Converted to unsigned, -1 would equal the 4294967295 accepted above, so the sign itself must
    // cause the refusal.
    QTest::newRow("runTimeLimit -1") << "runTimeLimit" << "-1" << false << 0 << 0u
                                     << "Invalid value (-1) for key (runTimeLimit)" << false;
    // The value 20 is fine for lat, so these two rows fail on the key alone: it must match
    // exactly, in case as well as in length.
    QTest::newRow("LAT") << "LAT" << "20" << false << 0 << 0u << "Undefined remote param(LAT" + unknownTail << true;
    QTest::newRow("latency") << "latency" << "20" << false << 0 << 0u << "Undefined remote param(latency" + unknownTail
                             << true;
}

void TestOvikTelnetParam::parse()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(int, expectedKey);
    QFETCH(quint32, expectedValue);
    QFETCH(QString, error);
    QFETCH(bool, unknownKey);

    QString text;
    // Starts as the opposite of the expected flag, so the checks below pass only if the parser
    // really writes it, on success too.
    bool unknown = !unknownKey;
    const std::optional<OvikTelnetParam> param = parseOvikTelnetParam(key, value, &text, &unknown);
    // A mismatch leaves the test here, so param is dereferenced below only when it holds a value.
    QCOMPARE(param.has_value(), accepted);
    if (accepted) {
        QCOMPARE(int(param->key), expectedKey);
        QCOMPARE(param->value, expectedValue);
        QVERIFY(!unknown);
    } else {
        QCOMPARE(text, error);
        QCOMPARE(unknown, unknownKey);
    }
}

namespace {

// Gives each board its own shared values: serials 1, 2 and 3 get latency 101, 102, 103 and
// matchWin 201, 202, 203. Boards that kept theirs after an apply would therefore be noticed. The
// configuration starts empty, so findDevice has to add each entry.
BaseDeviceAppConfig threeBoards()
{
    BaseDeviceAppConfig config;
    for (quint64 serial : {1u, 2u, 3u}) {
        ModularDeviceConfig &board = config.findDevice(DeviceIndex(0xD0, serial));
        board.enabled = serial != 3;
        board.ovikCoreConfig.latency = 100 + serial;
        board.ovikCoreConfig.matchWin = 200 + serial;
        board.ovikCoreConfig.nCh = 16; // a board's own setting, not shared
    }
    return config;
}

} // namespace

// Each row lists all four shared fields, not just the one it sets. "lat 20" expects the default
// matchWin on the boards instead of 201 to 203, so applying one key brings the template's other
// shared settings along.
void TestOvikTelnetParam::apply_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("latency");
    QTest::addColumn<quint32>("matchWin");
    QTest::addColumn<quint32>("timeLimit");
    QTest::addColumn<int>("timeLimitEn");

    const OvikCoreConfig defaults;
    const RunLogicConfig runDefaults;
    QTest::newRow("lat 20") << int(Key::Latency) << 20u << 20u << defaults.matchWin << runDefaults.timeLimit
                            << int(runDefaults.timeLimitEn);
    QTest::newRow("matchWin 33") << int(Key::MatchWin) << 33u << defaults.latency << 33u << runDefaults.timeLimit
                                 << int(runDefaults.timeLimitEn);
    // A limit above zero also switches the limit on, hence the 1.
    QTest::newRow("runTimeLimit 300") << int(Key::RunTimeLimit) << 300u << defaults.latency << defaults.matchWin << 300u
                                      << 1;
}

void TestOvikTelnetParam::apply()
{
    QFETCH(int, key);
    QFETCH(quint32, value);
    QFETCH(quint32, latency);
    QFETCH(quint32, matchWin);
    QFETCH(quint32, timeLimit);
    QFETCH(int, timeLimitEn);

    BaseDeviceAppConfig config = threeBoards();
    applyOvikTelnetParam(config, OvikTelnetParam{Key(key), value});

    QCOMPARE(config.commonConfig.ovikCoreConfig.latency, latency);
    QCOMPARE(config.commonConfig.ovikCoreConfig.matchWin, matchWin);
    QCOMPARE(config.commonConfig.runLogicConfig.timeLimit, timeLimit);
    QCOMPARE(int(config.commonConfig.runLogicConfig.timeLimitEn), timeLimitEn);
    QCOMPARE(config.deviceConfigs.size(), 3);
    // Every board, enabled or not, carries the template's shared settings and keeps its own.
    for (const ModularDeviceConfig &board : qAsConst(config.deviceConfigs)) {
        QCOMPARE(board.ovikCoreConfig.latency, latency);
        QCOMPARE(board.ovikCoreConfig.matchWin, matchWin);
        QCOMPARE(board.runLogicConfig.timeLimit, timeLimit);
        QCOMPARE(int(board.runLogicConfig.timeLimitEn), timeLimitEn);
        QCOMPARE(board.ovikCoreConfig.nCh, 16u);
    }
    // Boards 1 and 2 were enabled and 3 was not; applying a parameter must leave that as it was.
    QCOMPARE(config.getDeviceIndexEnabledMap().getEnabled().size(), 2);
}

void TestOvikTelnetParam::applyWithoutBoardsChangesTheTemplate()
{
    BaseDeviceAppConfig config;
    const BaseDeviceAppConfig before = config;
    applyOvikTelnetParam(config, OvikTelnetParam{Key::Latency, 20});
    QVERIFY(config != before);
    QCOMPARE(config.commonConfig.ovikCoreConfig.latency, 20u);
    // Applying must not create a board entry as a side effect.
    QVERIFY(config.deviceConfigs.isEmpty());
}

// Needs two applies in a row: 300 stores the limit and enables it, then 0 clears only the enable
// flag, so 300 is still there in the template and on the boards.
void TestOvikTelnetParam::runTimeLimitZeroKeepsTheLimit()
{
    BaseDeviceAppConfig config = threeBoards();
    applyOvikTelnetParam(config, OvikTelnetParam{Key::RunTimeLimit, 300});
    applyOvikTelnetParam(config, OvikTelnetParam{Key::RunTimeLimit, 0});
    QCOMPARE(int(config.commonConfig.runLogicConfig.timeLimitEn), 0);
    QCOMPARE(config.commonConfig.runLogicConfig.timeLimit, 300u);
    for (const ModularDeviceConfig &board : qAsConst(config.deviceConfigs)) {
        QCOMPARE(int(board.runLogicConfig.timeLimitEn), 0);
        QCOMPARE(board.runLogicConfig.timeLimit, 300u);
    }
}

// Runs without an application object, so a case added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestOvikTelnetParam)
#include "tst_OvikTelnetParam.moc"
