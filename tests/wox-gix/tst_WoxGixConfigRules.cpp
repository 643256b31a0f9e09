// The configuration rules of the trigger logic units: one TTL list per unit kind, seeded and
// completed by the start-up words, and the TOF TTL logic flag carried into every unit.

#include "config/WoxGixConfigRules.h"

#include <QtTest>

namespace {

// A sorts before B in the maps keyed by DeviceIndex, which is what makes A the first unit in the
// cases below.
const DeviceIndex lvdsA(0xE4, 1);
const DeviceIndex lvdsB(0xE4, 2);
const DeviceIndex sfpA(0xE5, 3);

using Lists = QMap<DeviceIndex, QVector<quint16>>;

GixTtlIoControlConfig list(const QVector<quint16> &values)
{
    GixTtlIoControlConfig config;
    for (quint16 value : values)
        config.append(reg_gix_ttl_io_t{value});
    return config;
}

// Builds a configuration with one unit per key. A key with an empty list still creates its unit,
// which the seeding cases depend on.
BaseDeviceAppConfig withLists(const Lists &lists)
{
    BaseDeviceAppConfig config;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        config.findDevice(it.key()).gixTtlIoConfig = list(it.value());
    return config;
}

// The reverse of withLists(): plain words per unit. Units with empty lists keep their key, so a
// comparison also catches a unit that was added or lost.
Lists listsOf(const BaseDeviceAppConfig &config)
{
    Lists lists;
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it) {
        QVector<quint16> values;
        for (const reg_gix_ttl_io_t &word : it.value().gixTtlIoConfig)
            values << word.value;
        lists.insert(it.key(), values);
    }
    return lists;
}

} // namespace

class tst_WoxGixConfigRules : public QObject
{
    Q_OBJECT

private slots:
    void unifyTtlIoConfigs_data();
    void unifyTtlIoConfigs();
    void shownListAndChangedPart();
    void tofTtlLogicReachesEveryUnit();
};

// Each row gives the units' lists before the call, the start-up words by unit, the lists expected
// afterwards and the expected return value. The rule is always run for kind 0xE4.
void tst_WoxGixConfigRules::unifyTtlIoConfigs_data()
{
    QTest::addColumn<Lists>("units");
    QTest::addColumn<Lists>("startup");
    QTest::addColumn<Lists>("expected");
    QTest::addColumn<bool>("changed");

    // B's own {3} is replaced, not merged: the first unit's list wins.
    QTest::newRow("first unit's list to all") << Lists{{lvdsA, {1, 2}}, {lvdsB, {3}}} << Lists{}
                                              << Lists{{lvdsA, {1, 2}}, {lvdsB, {1, 2}}} << true;
    QTest::newRow("start-up seeds empty units") << Lists{{lvdsA, {}}, {lvdsB, {}}} << Lists{{lvdsB, {7, 8, 9}}}
                                                << Lists{{lvdsA, {7, 8, 9}}, {lvdsB, {7, 8, 9}}} << true;
    // Words already set keep their place and only the missing tail is taken: {1} against {7, 8, 9}
    // keeps 1 at position 0 and gains 8 and 9.
    QTest::newRow("start-up completes a short list") << Lists{{lvdsA, {1}}, {lvdsB, {}}} << Lists{{lvdsA, {7, 8, 9}}}
                                                     << Lists{{lvdsA, {1, 8, 9}}, {lvdsB, {1, 8, 9}}} << true;
    // Two start-up words neither cut nor overwrite a list of four, so the call reports no change.
    QTest::newRow("longer list stays") << Lists{{lvdsA, {1, 2, 3, 4}}} << Lists{{lvdsA, {7, 8}}}
                                       << Lists{{lvdsA, {1, 2, 3, 4}}} << false;
    // A's start-up list is empty, so the next one of the kind, B's {5}, is used. B is not in the
    // configuration and must not be added to it.
    QTest::newRow("empty start-up skipped") << Lists{{lvdsA, {}}} << Lists{{lvdsA, {}}, {lvdsB, {5}}}
                                            << Lists{{lvdsA, {5}}} << true;
    QTest::newRow("nothing to unify") << Lists{{lvdsA, {}}, {lvdsB, {}}} << Lists{} << Lists{{lvdsA, {}}, {lvdsB, {}}}
                                      << false;
    QTest::newRow("other kind untouched") << Lists{{lvdsA, {1, 2}}, {sfpA, {6}}} << Lists{}
                                          << Lists{{lvdsA, {1, 2}}, {sfpA, {6}}} << false;
    // A settled configuration returns false, so a caller can tell that there is nothing to pass
    // on.
    QTest::newRow("already one list") << Lists{{lvdsA, {1, 2}}, {lvdsB, {1, 2}}} << Lists{{lvdsA, {1, 2}}}
                                      << Lists{{lvdsA, {1, 2}}, {lvdsB, {1, 2}}} << false;
}

void tst_WoxGixConfigRules::unifyTtlIoConfigs()
{
    QFETCH(Lists, units);
    QFETCH(Lists, startup);
    QFETCH(Lists, expected);
    QFETCH(bool, changed);
    BaseDeviceAppConfig config = withLists(units);
    QMap<DeviceIndex, GixTtlIoControlConfig> startupCfgs;
    for (auto it = startup.cbegin(); it != startup.cend(); ++it)
        startupCfgs.insert(it.key(), list(it.value()));
    // The configuration is edited in place, and the return value must say whether that altered
    // anything.
    QCOMPARE(WoxGixConfigRules::unifyTtlIoConfigs(&config, 0xE4, startupCfgs), changed);
    QCOMPARE(listsOf(config), expected);
}

void tst_WoxGixConfigRules::shownListAndChangedPart()
{
    // A is empty on purpose: the list shown for 0xE4 has to come from B, the first unit that holds
    // words.
    const BaseDeviceAppConfig held = withLists({{lvdsA, {}}, {lvdsB, {4, 5}}, {sfpA, {6}}});
    QCOMPARE(WoxGixConfigRules::shownTtlIoConfig(held, 0xE4), list({4, 5}));
    QCOMPARE(WoxGixConfigRules::shownTtlIoConfig(held, 0xE5), list({6}));
    QVERIFY(WoxGixConfigRules::shownTtlIoConfig(BaseDeviceAppConfig(), 0xE4).isEmpty());

    BaseDeviceAppConfig other = held;
    other.findDevice(sfpA).gixTtlIoConfig = list({9});
    other.findDevice(lvdsA).gix40LvdsLumShaper = 3;
    other.commonConfig.gixTofTtlLogicOr = true;
    QVERIFY(!WoxGixConfigRules::ttlIoPartChanged(held, other, 0xE4)); // another kind's list, other settings
    QVERIFY(WoxGixConfigRules::ttlIoPartChanged(held, other, 0xE5));
    other.findDevice(DeviceIndex(0xE5, 9));
    QVERIFY(WoxGixConfigRules::ttlIoPartChanged(held, other, 0xE4)); // another sequence of boards

    BaseDeviceAppConfig edited = held;
    // Unlike unifying, this overwrites the list of each 0xE4 unit, the empty one included, and
    // leaves the 0xE5 unit at {6}. Applying the same list again returns false.
    QVERIFY(WoxGixConfigRules::applyTtlIoConfig(&edited, 0xE4, list({4, 7})));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(listsOf(edited), (Lists{{lvdsA, {4, 7}}, {lvdsB, {4, 7}}, {sfpA, {6}}}));
    QVERIFY(!WoxGixConfigRules::applyTtlIoConfig(&edited, 0xE4, list({4, 7})));
}

void tst_WoxGixConfigRules::tofTtlLogicReachesEveryUnit()
{
    // The two 0xE4 units differ on purpose: if setting the flag also unified the lists, the
    // comparison below would fail.
    BaseDeviceAppConfig config = withLists({{lvdsA, {1}}, {lvdsB, {2}}, {sfpA, {3}}});
    QVERIFY(!WoxGixConfigRules::setTofTtlLogicOr(&config, false)); // AND already
    QVERIFY(WoxGixConfigRules::setTofTtlLogicOr(&config, true));
    QVERIFY(config.commonConfig.gixTofTtlLogicOr);
    // The flag is held once in the common part and once per unit, so both places are checked, for
    // both kinds.
    for (const ModularDeviceConfig &board : config.deviceConfigs)
        QVERIFY(board.gixTofTtlLogicOr);
    // Each unit keeps its own TTL list.
    QCOMPARE(listsOf(config), (Lists{{lvdsA, {1}}, {lvdsB, {2}}, {sfpA, {3}}}));
    QVERIFY(!WoxGixConfigRules::setTofTtlLogicOr(&config, true));
}

// The rules work on configuration data alone, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_WoxGixConfigRules)
#include "tst_WoxGixConfigRules.moc"
