/*
 * Checks the whole configuration record of a board: defaults, member list, equality, copying and
 * moving, the JSON form, and unify_config(), which brings shared settings from a common
 * configuration into a board's own. Much of it works on leaves from RecordWalk.h, which flattens a
 * record into dotted paths such as "waveRecConfig.win" with their JSON values, and can change one
 * leaf or build a changed record. The leaf-driven tests therefore follow the record as it grows,
 * while the expected defaults, the member names and the shared paths are lists kept by hand.
 */
#include "RecordWalk.h"

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ValueJson.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <limits>

using namespace recordwalk;
using Leaves = QMap<QString, QJsonValue>;
using qem::json::toJson;

namespace {

// Every member whose default is not zero or empty, with its default.
Leaves expectedNonZeroDefaults()
{
    // A path that is not in this table is expected to be zero or empty, so a new member needs an
    // entry here only if its default is something else. The values go through toJson to get the
    // same form as the leaves they are compared with; this matters above all for the 64-bit masks,
    // since a double cannot hold ~quint64(0) exactly.
    Leaves l{
        {"sparseParams.count", toJson(4)},
        {"sparseParams.step", toJson(2)},
        {"clockControlConfig.auxFlag", toJson(1)},
        {"clockControlConfig.auxValue", toJson(32768)},
        {"woxKibConfig.eastLogic", toJson(3)},
        {"woxKibConfig.westLogic", toJson(3)},
        {"networkPortConfig.mtu", toJson(1500)},
        {"networkPortConfig.auxValue1", toJson(10000)},
        {"networkPortConfig.auxValue2", toJson(100000)},
        {"runLogicConfig.timeLimit", toJson(1000)},
        {"runLogicConfig.countLimit", toJson(1)},
        {"runLogicConfig.auxWord", toJson(1000)},
        {"auxReal1", toJson(1000.0)},
        {"auxReal2", toJson(1000.0)},
        {"auxReal3", toJson(1e-5)},
        {"auxReal4", toJson(1e-6)},
        {"trigCtrlStatConfig.auxWord1", toJson(1)},
        {"trigCtrlStatConfig.auxWord2", toJson(1)},
        {"trigCtrlStatConfig.auxMask", toJson(~quint64(0))},
        {"trigCtrlStatConfig.chTrigEnMask", toJson(~quint64(0))},
        {"waveBlcConfig.common.auxWord1", toJson(16)},
        {"waveBlcConfig.common.auxWord3", toJson(100)},
        {"waveRecConfig.preWin", toJson(2)},
        {"waveRecConfig.win", toJson(8)},
        {"waveRecConfig.auxValue1", toJson(24)},
        {"waveRecConfig.auxValue2", toJson(24)},
        {"waveSparseParams.count", toJson(4)},
        {"waveSparseParams.step", toJson(2)},
        {"waveTrigConfig.auxWord", toJson(100)},
        {"hovCoreConfig.stream.pktTimeout", toJson(100)},
        {"hovCoreConfig.stream.slice", toJson(10)},
        {"tdcCoreConfig.latency", toJson(8)},
        {"tdcCoreConfig.matchWin", toJson(8)},
        {"tdcCoreConfig.auxFlag3", toJson(1)},
        {"tdcCoreConfig.auxFlag4", toJson(1)},
        {"tdcCoreConfig.auxFlag5", toJson(1)},
        {"tdcCoreConfig.auxValue", toJson(-1)},
        {"tdcCoreConfig.auxByte1", toJson(7)},
        {"tdcCoreConfig.auxByte2", toJson(9)},
        {"tdcCoreConfig.auxByte4", toJson(1)},
        {"tdcCoreConfig.auxByte5", toJson(1)},
        {"tdcCoreConfig.auxWord", toJson(1)},
        {"tdcCoreConfig.auxFlag6", toJson(1)},
        {"ovikCoreConfig.latency", toJson(8)},
        {"ovikCoreConfig.matchWin", toJson(8)},
        {"ovikCoreConfig.blc.auxWord1", toJson(16)},
        {"ovikCoreConfig.blc.auxWord3", toJson(100)},
        {"ovikCoreConfig.leadingEdgeEn", toJson(1)},
        {"kibCoreConfig.matchWin", toJson(2)},
        {"kibCoreConfig.l0Extend", toJson(50)},
        {"kibCoreConfig.latency", toJson(2)},
        {"kibCoreConfig.readPoints", toJson(4)},
        {"kibCoreConfig.chWaveformEn", toJson(true)},
        {"kibCoreConfig.channels", toJson(QVector<PhysicalTriggerChConfig>(16))},
        {"kibCoreConfig.rcTrig.runEn", toJson(1)},
        {"kibCoreConfig.rcTrig.auxWord2", toJson(1)},
        {"kibCoreConfig.rcTrig.auxReal1", toJson(1000.0)},
        {"kibCoreConfig.rcTrig.auxReal2", toJson(1000.0)},
        {"kibCoreConfig.rcTrig.auxReal3", toJson(10.0)},
        {"auxFlag1", toJson(1)},
    };
    // The spill block sits in the run logic and in the physical-trigger block.
    for (const QString &prefix : {QStringLiteral("runLogicConfig.spill."), QStringLiteral("kibCoreConfig.spill.")}) {
        // The key is made by plain concatenation, so the prefixes end with a dot: the first one
        // gives "runLogicConfig.spill.auxValue3".
        l.insert(prefix + "auxValue3", toJson(1000));
        l.insert(prefix + "auxValue4", toJson(1));
        l.insert(prefix + "auxValue5", toJson(1000));
        l.insert(prefix + "auxValue6", toJson(7));
        l.insert(prefix + "auxValue7", toJson(7000));
    }
    return l;
}

// Turns two leaf maps into one message for a failed comparison in defaults(). The first pass goes
// over the expected leaves and reports those that are absent or different, the second over the
// actual leaves and reports those nobody expected. Equal maps give an empty string.
QString diff(const Leaves &actual, const Leaves &expected)
{
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The actual map holds non-zero leaves, so an absent path means the member is zero.
        // QJsonDocument needs an object or array at its top, so a value is wrapped in an array to
        // be printed and 8 appears as [8].
        if (!actual.contains(it.key()))
            out << QStringLiteral("%1 is zero, expected %2").arg(it.key(), QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact));
        else if (actual.value(it.key()) != it.value())
            out << QStringLiteral("%1 = %2, expected %3")
                       .arg(it.key(), QString(QJsonDocument(QJsonArray{actual.value(it.key())}).toJson(QJsonDocument::Compact)),
                            QString(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            out << QStringLiteral("%1 is not zero").arg(it.key());
    return out.join(QStringLiteral("; "));
}

// Tells whether a path is one of the prefixes or lies below one. The added dot keeps whole names
// apart: "runLogicConfig" covers "runLogicConfig.spill.auxValue3", but "run" covers neither
// "runEn" nor "runLogicConfig".
bool underAny(const QString &path, const QStringList &prefixes)
{
    for (const QString &p : prefixes)
        if (path == p || path.startsWith(p + QLatin1Char('.')))
            return true;
    return false;
}

// The settings a board takes from the common configuration, program by program.
const QStringList ovik2Shared{"ovikCoreConfig.latency",       "ovikCoreConfig.matchWin",      "waveRecConfig.zsMode",
                              "waveRecConfig.preWin",         "waveRecConfig.win",            "ovikCoreConfig.leadingEdgeEn",
                              "ovikCoreConfig.trailingEdgeEn", "ovikCoreConfig.hptdcHeaderEn", "ovikCoreConfig.hptdcTrailerEn",
                              "runLogicConfig"};
const QStringList kivraShared{"waveRecConfig.win", "ovikCoreConfig.latency", "adcPatternEn", "adcPattern", "sparseParams",
                              "runLogicConfig"};
// The whole block is listed although kibCoreConfig.rcTrig.runEn stays with the board; the tests
// let boardOwn win over these lists.
const QStringList yitKibShared{"kibCoreConfig"};
// Listed leaf by leaf, because inShaper and inDelay of the same block belong to the board.
const QStringList woxKibShared{"woxKibConfig.eastLogic", "woxKibConfig.eastThr", "woxKibConfig.westLogic",
                               "woxKibConfig.westThr",   "woxKibConfig.outLogic", "woxKibConfig.phyTrigLut"};
const QStringList woxGixShared{"gixTofTtlLogicOr"};
// What never comes from the common configuration, shared block or not.
const QStringList boardOwn{"index",
                           "enabled",
                           "run",
                           "runEn",
                           "kibCoreConfig.rcTrig.runEn",
                           "ovikCoreConfig.nCh",
                           "ovikCoreConfig.auxFlag1",
                           "calResult",
                           "adcBaselineOffsets",
                           "ad5328Configs",
                           "ek24TtlIoConfig",
                           "gixTtlIoConfig",
                           "woxKibConfig.inShaper",
                           "woxKibConfig.inDelay",
                           "gix16SfpTofEn",
                           "gix16SfpLumEn",
                           "gix40LvdsLumEn",
                           "gix40LvdsTofModules",
                           "gixDecDesReset"};

// Indexes the leaves by path so that two records can be compared path by path. Zero leaves are
// kept, since the unify tests also have to see a zero that was taken or left alone.
QMap<QString, QJsonValue> leafMap(const ModularDeviceConfig &c)
{
    QMap<QString, QJsonValue> m;
    for (const Leaf &l : leaves(c))
        m.insert(l.path, l.json);
    return m;
}

} // namespace

class TestModularDeviceConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void memberNamesInOrder();
    void oneLeafChangeMakesUnequal_data();
    void oneLeafChangeMakesUnequal();
    void nanIsUnequalToItsCopy_data();
    void nanIsUnequalToItsCopy();
    void copyIsEqualAndIndependent();
    void moveAssignmentEmptiesSourceContainers();
    void moveOfDefault();
    void mapInsertionOrderIrrelevant();
    void physicalTriggerChannelCount();
    void jsonRoundTrip();
    void unifyTakesSharedKeepsOwn_data();
    void unifyTakesSharedKeepsOwn();
    void unifyCopiesNothingElse();
};

void TestModularDeviceConfig::defaults()
{
    const ModularDeviceConfig d;
    const Leaves actual = nonZeroLeaves(d);
    const Leaves expected = expectedNonZeroDefaults();
    // The message lists the differing paths, which a bare comparison of two maps would not show.
    QVERIFY2(actual == expected, qPrintable(diff(actual, expected)));
    // The table sees the channels as a single JSON value; this compares the entries as records
    // too.
    for (const PhysicalTriggerChConfig &ch : d.kibCoreConfig.channels)
        QCOMPARE(ch, PhysicalTriggerChConfig());
    QCOMPARE(d.index, DeviceIndex(0, 0));
    QVERIFY(!d.enabled);
    QVERIFY(!d.run);
    QVERIFY(d == ModularDeviceConfig());
}

void TestModularDeviceConfig::memberNamesInOrder()
{
    // The offset check below needs the field list to follow the order of declaration, so a new
    // member goes into the same place in the record, in its field list and here.
    const QStringList expected{
        "index",
        "enabled",
        "run",
        "ad5328Configs",
        "preamplifierConfig",
        "sparseParams",
        "adcLemoMuxConfig",
        "adcWoxTrigGroups",
        "adcBaselineOffsets",
        "adcSerDesDelays",
        "boardGpioConfig",
        "clockControlConfig",
        "crosspointSwitchConfig",
        "sorvCalibrationTriggerConfig",
        "feLinkChannels",
        "auxText",
        "firFilterConfig",
        "hitCoreConfig",
        "woxKibConfig",
        "networkPortConfig",
        "runLogicConfig",
        "statPreset",
        "ek24TtlIoConfig",
        "gix16SfpTofEn",
        "gix16SfpTofSumThr",
        "gix16SfpLumEn",
        "gix40LvdsLumShaper",
        "gix40LvdsLumEn",
        "gix40LvdsTofModules",
        "gixTofTtlLogicOr",
        "gixDecDesReset",
        "gixTtlIoConfig",
        "auxReal1",
        "auxReal2",
        "auxReal3",
        "auxReal4",
        "trigCtrlStatConfig",
        "trigLutConfig",
        "ttlIoConfig",
        "waveBlcConfig",
        "waveRecConfig",
        "waveSparseParams",
        "waveTrigConfig",
        "calResult",
        "adcPatternEn",
        "adcPattern",
        "xalModuleConfig",
        "hovCoreConfig",
        "tdcCoreConfig",
        "ovikCoreConfig",
        "kibCoreConfig",
        "fipModuleConfig",
        "auxWord",
        "auxValue",
        "auxFlag1",
        "auxFlag2",
        "runEn",
        "auxFlag3",
    };
    QStringList actual;
    ModularDeviceConfig c;
    qem::fields::forEach(c, [&](const char *name, const auto &) { actual << QString::fromLatin1(name); });
    QCOMPARE(actual, expected);

    // No member left out of the list: in list order the listed members fill the record, with
    // nothing between them but alignment (after the table of virtual functions).
    static_assert(std::is_polymorphic_v<ModularDeviceConfig>);
    // The first member can start right after the virtual table pointer, at 8 on a 64-bit platform.
    // From then on, end is the offset just past the last member visited.
    std::size_t end = sizeof(void *);
    std::size_t alignment = alignof(void *);
    QString gap;
    qem::fields::forEach(c, [&](const char *name, const auto &member) {
        using Member = std::decay_t<decltype(member)>;
        // Taken from addresses, because the lambda has a reference and no member name for
        // offsetof, which is also not guaranteed to work for a class with virtual functions.
        const auto offset = std::size_t(reinterpret_cast<const char *>(&member) - reinterpret_cast<const char *>(&c));
        // Rounds end up to the member's alignment: with end 9 and alignment 8, (9 + 7) / 8 * 8
        // gives 16. A member that starts anywhere else is out of order or has an unlisted one
        // before it.
        const std::size_t packed = (end + alignof(Member) - 1) / alignof(Member) * alignof(Member);
        // Keeps the first mismatch, which is the place where list and record part.
        if (offset != packed && gap.isEmpty())
            gap = QStringLiteral("%1 bytes before %2").arg(qint64(offset) - qint64(end)).arg(QLatin1String(name));
        end = offset + sizeof(Member);
        alignment = std::max(alignment, alignof(Member));
    });
    QVERIFY2(gap.isEmpty(), qPrintable(gap));
    // A record's size is its end rounded up to its strictest alignment. This catches an unlisted
    // member at the very end, where the loop has no later member to measure.
    QCOMPARE((end + alignment - 1) / alignment * alignment, sizeof(ModularDeviceConfig));

    // Widths of the plain members.
    static_assert(std::is_same_v<decltype(c.gix16SfpTofSumThr), quint16>);
    static_assert(std::is_same_v<decltype(c.gix40LvdsLumShaper), quint16>);
    static_assert(std::is_same_v<decltype(c.adcPattern), quint16>);
    static_assert(std::is_same_v<decltype(c.auxWord), quint16>);
    static_assert(std::is_same_v<decltype(c.auxValue), quint32>);
    // A byte and not a bool, which shows in JSON as well: the defaults above expect auxFlag1 as
    // the number 1 but chWaveformEn as true.
    static_assert(std::is_same_v<decltype(c.runEn), quint8>);
    static_assert(std::is_same_v<decltype(c.auxFlag1), quint8>);
    static_assert(std::is_same_v<decltype(c.adcBaselineOffsets), QVector<short>>);
    static_assert(std::is_same_v<decltype(c.kibCoreConfig.rcTrig.runEn), quint8>);
    static_assert(std::is_same_v<decltype(c.hitCoreConfig.auxLong), quint64>);
    static_assert(std::is_same_v<decltype(c.ovikCoreConfig.nCh), quint32>);
    static_assert(std::is_polymorphic_v<ModularDeviceConfig>);
}

void TestModularDeviceConfig::oneLeafChangeMakesUnequal_data()
{
    QTest::addColumn<int>("leaf");
    // A row carries the leaf's index and is named after its path. This needs leaves() and
    // perturbLeaf() to count in the same order, or a failure would be reported under the wrong
    // member.
    const QVector<Leaf> all = leaves(ModularDeviceConfig());
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all.at(i).path)) << i;
}

void TestModularDeviceConfig::oneLeafChangeMakesUnequal()
{
    QFETCH(int, leaf);
    const ModularDeviceConfig d;
    ModularDeviceConfig c;
    // The records now differ in this one leaf, so an operator== that leaves the member out fails
    // in the row named after it.
    perturbLeaf(c, leaf);
    QVERIFY(!(c == d));
    QVERIFY(c != d);
    QVERIFY(!(d == c));
    const ModularDeviceConfig copy = c;
    QVERIFY(copy == c);
}

void TestModularDeviceConfig::nanIsUnequalToItsCopy_data()
{
    // QMetaType has to know the record type for it to serve as a column. The table keeps its own
    // copy, so c can be reset for the next row.
    QTest::addColumn<ModularDeviceConfig>("config");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ModularDeviceConfig c;
    c.auxReal1 = nan;
    QTest::newRow("auxReal1") << c;
    c = ModularDeviceConfig();
    // Here the NaN sits inside a map and not directly in the record, so the comparison of the
    // container's entries is tested.
    c.xalModuleConfig.auxReals.insert(2, nan);
    QTest::newRow("xal auxReals entry") << c;
    c = ModularDeviceConfig();
    BaselineStats s;
    s.mean = nan;
    c.calResult.baseline.insert(0, s);
    QTest::newRow("calibrated baseline mean") << c;
    c = ModularDeviceConfig();
    c.kibCoreConfig.rcTrig.auxReal3 = nan;
    QTest::newRow("rc trigger double") << c;
}

void TestModularDeviceConfig::nanIsUnequalToItsCopy()
{
    QFETCH(ModularDeviceConfig, config);
    const ModularDeviceConfig copy = config; // shares the containers' data
    QVERIFY(!(copy == config));
    // A container comparison that answers true as soon as both sides share their data would pass
    // over the NaN. A record compared with itself or with a fresh copy is just that case, so the
    // values themselves have to be compared.
    QVERIFY(!(config == config));
}

void TestModularDeviceConfig::copyIsEqualAndIndependent()
{
    // The leaves differ from their defaults, so a member that a copy forgets would stand out by
    // its default value.
    const ModularDeviceConfig p = perturbed<ModularDeviceConfig>();
    ModularDeviceConfig copy(p);
    QVERIFY(copy == p);
    ModularDeviceConfig assigned;
    assigned = p;
    QVERIFY(assigned == p);
    // Qt containers share their data until one side writes. This write detaches the copy's map, so
    // p and assigned must keep their values.
    copy.ovikCoreConfig.thresholds[0] += 1;
    QVERIFY(copy != p);
    QVERIFY(assigned == p);
}

void TestModularDeviceConfig::moveAssignmentEmptiesSourceContainers()
{
    const ModularDeviceConfig original = perturbed<ModularDeviceConfig>();
    // Moves from a copy, so that original remains as the reference afterwards.
    ModularDeviceConfig source = original;
    ModularDeviceConfig target = perturbed<ModularDeviceConfig>();
    perturbAll(target); // the target's old contents differ from the source's
    target = std::move(source);
    QVERIFY(target == original);

    const QVector<Leaf> before = leaves(original);
    // Reading the moved-from record is deliberate: containers have to be left empty and plain
    // values unchanged, which is more than the language promises after a move.
    const QVector<Leaf> after = leaves(source);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i) {
        const bool container = before.at(i).container;
        if (container)
            QVERIFY2(after.at(i).zero, qPrintable(after.at(i).path + " not empty after the move"));
        else
            QVERIFY2(after.at(i).json == before.at(i).json, qPrintable(after.at(i).path + " changed by the move"));
    }
    // Spelled out for some members, so that the check does not rest on the walker's container flag
    // alone.
    QVERIFY(source.ad5328Configs.isEmpty());
    QVERIFY(source.auxText.isEmpty());
    QVERIFY(source.trigLutConfig.auxText.isEmpty());
    QVERIFY(source.kibCoreConfig.channels.isEmpty());
    QVERIFY(source.calResult.baseline.isEmpty());
    QCOMPARE(source.adcPattern, original.adcPattern);
    QCOMPARE(source.index, original.index);
    QCOMPARE(source.enabled, original.enabled);
    QCOMPARE(source.run, original.run);
    QCOMPARE(source.kibCoreConfig.rcTrig.runEn, original.kibCoreConfig.rcTrig.runEn);

    // Self-move leaves the record as it was.
    ModularDeviceConfig self = original;
    // Compilers may warn about a self-move written directly, and the reference avoids that. A move
    // that empties its source after taking the data would lose the contents here.
    ModularDeviceConfig &alias = self;
    self = std::move(alias);
    QVERIFY(self == original);

    // Move construction is tested apart from assignment. The target, filled by the earlier move,
    // now serves as the source.
    ModularDeviceConfig constructed(std::move(target));
    QVERIFY(constructed == original);
    QVERIFY(target.ad5328Configs.isEmpty());
    QVERIFY(target.auxText.isEmpty());
}

void TestModularDeviceConfig::moveOfDefault()
{
    ModularDeviceConfig target = perturbed<ModularDeviceConfig>();
    // A temporary also selects move assignment. Clearing the old contents would not be enough,
    // because a default record brings 16 channels of its own.
    target = ModularDeviceConfig();
    QVERIFY(target == ModularDeviceConfig());
    QCOMPARE(target.kibCoreConfig.channels.size(), 16);
}

void TestModularDeviceConfig::mapInsertionOrderIrrelevant()
{
    ModularDeviceConfig a;
    ModularDeviceConfig b;
    for (int ch : {0, 5, 2, 9})
        a.ovikCoreConfig.thresholds.insert(ch, ch * 10);
    for (int ch : {9, 2, 5, 0})
        b.ovikCoreConfig.thresholds.insert(ch, ch * 10);
    a.calResult.temps.insert("fpga", 40.5);
    a.calResult.temps.insert("adc", 30.0);
    b.calResult.temps.insert("adc", 30.0);
    b.calResult.temps.insert("fpga", 40.5);
    QVERIFY(a == b);
    // The keys still agree and one value is 51 instead of 50, so values must count as well as
    // keys.
    b.ovikCoreConfig.thresholds[5] = 51;
    QVERIFY(a != b);
}

void TestModularDeviceConfig::physicalTriggerChannelCount()
{
    ModularDeviceConfig c;
    // Cuts one of the 16 default channels and leaves the rest as they were, so the count alone
    // makes the difference.
    c.kibCoreConfig.channels.resize(15);
    QVERIFY(c != ModularDeviceConfig());
    c.kibCoreConfig.channels = QVector<PhysicalTriggerChConfig>(16);
    QVERIFY(c == ModularDeviceConfig());
    // Index 15 is the last channel, which a comparison that stops early would miss.
    c.kibCoreConfig.channels[15].name = "last";
    QVERIFY(c != ModularDeviceConfig());
}

void TestModularDeviceConfig::jsonRoundTrip()
{
    const ModularDeviceConfig p = perturbed<ModularDeviceConfig>();
    const QJsonValue json = toJson(p);
    // Through text, as it is stored.
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json.toObject()).toJson()).object();
    ModularDeviceConfig back;
    QString error;
    QVERIFY2(qem::json::fromJson(reread, back, &error), qPrintable(error));
    // Equality after the trip through text shows that doubles and 64-bit values survive being
    // written out and parsed again.
    QVERIFY(back == p);

    // Reading a default record over a changed one restores every member.
    ModularDeviceConfig over = p;
    // The target starts with changed values, so a reader that adds to a map instead of replacing
    // it, or skips members with default values, would leave some of them behind.
    QVERIFY2(qem::json::fromJson(toJson(ModularDeviceConfig()), over, &error), qPrintable(error));
    QVERIFY(over == ModularDeviceConfig());
}

void TestModularDeviceConfig::unifyTakesSharedKeepsOwn_data()
{
    // unify_config() is not told which program runs, so the rows repeat the same call and differ
    // in the list they check.
    QTest::addColumn<QStringList>("shared");
    QTest::newRow("ovik2") << ovik2Shared;
    QTest::newRow("kivra") << kivraShared;
    QTest::newRow("yit-kib") << yitKibShared;
    QTest::newRow("wox-kib") << woxKibShared;
    QTest::newRow("wox-gix") << woxGixShared;
}

void TestModularDeviceConfig::unifyTakesSharedKeepsOwn()
{
    QFETCH(QStringList, shared);
    // Every leaf of the common configuration differs from the board's.
    const ModularDeviceConfig common = perturbed<ModularDeviceConfig>();
    ModularDeviceConfig board;
    // Sets values that differ from the defaults, so that a setting kept by the board can be told
    // from one reset to its default.
    board.index = DeviceIndex(0xD3, 0x1234);
    board.enabled = true;
    board.kibCoreConfig.rcTrig.runEn = 0;
    const ModularDeviceConfig before = board;
    board.unify_config(common);

    const auto took = leafMap(board);
    const auto commonLeaves = leafMap(common);
    const auto own = leafMap(before);
    for (auto it = took.cbegin(); it != took.cend(); ++it) {
        const QString &path = it.key();
        // The board's own paths come first because they can lie inside a shared block:
        // kibCoreConfig.rcTrig.runEn matches both lists in the yit-kib row and has to stay 0. A
        // path in neither list is passed over here, since another program may share it;
        // unifyCopiesNothingElse() settles those.
        if (underAny(path, boardOwn))
            QVERIFY2(it.value() == own.value(path), qPrintable(path + " is the board's own and was overwritten"));
        else if (underAny(path, shared))
            QVERIFY2(it.value() == commonLeaves.value(path), qPrintable(path + " was not taken from the common config"));
    }
}

void TestModularDeviceConfig::unifyCopiesNothingElse()
{
    const ModularDeviceConfig common = perturbed<ModularDeviceConfig>();
    ModularDeviceConfig board;
    const ModularDeviceConfig before = board;
    board.unify_config(common);
    // One call copies the settings of all five programs, so the expectation is the union of their
    // lists. Repeated entries such as runLogicConfig do not change the lookup.
    const QStringList all = ovik2Shared + kivraShared + yitKibShared + woxKibShared + woxGixShared;
    const auto after = leafMap(board);
    const auto own = leafMap(before);
    const auto commonLeaves = leafMap(common);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // For example, woxKibConfig.eastThr is taken, while hovCoreConfig.stream.slice is in
        // neither list and must stay at 10. As the common record differs in its leaves, a stray
        // copy shows up as a changed value.
        const bool shouldTake = underAny(it.key(), all) && !underAny(it.key(), boardOwn);
        const QJsonValue expected = shouldTake ? commonLeaves.value(it.key()) : own.value(it.key());
        QVERIFY2(it.value() == expected, qPrintable(it.key() + (shouldTake ? " not taken" : " taken but not shared")));
    }
    // Unifying the common configuration with itself changes nothing.
    ModularDeviceConfig self = common;
    // Source and target are the same object here, so unify_config() must not clear a setting
    // before it has read it.
    self.unify_config(self);
    QVERIFY(self == common);
}

QTEST_GUILESS_MAIN(TestModularDeviceConfig)
#include "tst_ModularDeviceConfig.moc"
