/*
 * Exercises the device status record as a plain value: its defaults, copying, assignment,
 * equality, and its passage through JSON and QVariant, together with the small queries its blocks
 * offer. The helpers in the unnamed namespace build a filled record, and makeFull() returns it
 * anew on each call, so a test can change one object and compare it with a fresh one. Most
 * verdicts rest on operator==, which is why one test checks that the comparison notices a
 * difference in every listed member. The tests share no mutable state and can run in any order.
 */
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ValueJson.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVariant>

#include <climits>
#include <functional>
#include <type_traits>

namespace {

// The primary template answers false, and the specialization below answers true for std::optional.
// Pass it a decayed type: a const or reference-qualified optional would match this primary and be
// reported as no optional.
template <class T>
struct IsOptional : std::false_type
{};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{};

// Only the vendor and the name vary. The other fields are fixed but non-empty, so a product made
// here differs from a default one in all five fields.
SdbProduct makeProduct(quint64 vendor, const QString &name)
{
    SdbProduct p;
    p.vendorId = vendor;
    p.deviceId = 0x1234;
    p.name = name;
    p.version = QStringLiteral("1.2");
    p.date = QStringLiteral("2024-01-02");
    return p;
}

// The values have to differ from those written by sdbMutations(): if a field already held 9 or
// "x", its mutation would change nothing and the inequality check would fail. The list holds one
// device because several mutations write to devices[0], which would be out of range in an empty
// list.
SdbData makeSdbData()
{
    SdbData d;
    d.sdbVersion = 1;
    d.recordCount = 3;
    d.busType = 1;
    d.interconnectVersion = 2;
    d.addrFirst = 0x1000;
    d.addrLast = 0x1FFF;
    d.product = makeProduct(0xCE42, QStringLiteral("crossbar"));
    SdbDevice dev;
    dev.abiClass = 1;
    dev.abiVersion = 2;
    dev.busFlags = 0x4;
    dev.addrFirst = 0x100;
    dev.addrLast = 0x1FF;
    dev.product = makeProduct(0xCE42, QStringLiteral("regs"));
    d.devices = {dev};
    d.buildFlags = 7;
    d.gitHash = QStringLiteral("abc123");
    d.buildDate = QStringLiteral("2024-01-02");
    d.buildTime = QStringLiteral("12:00");
    d.buildHost = QStringLiteral("host");
    d.builder = QStringLiteral("ci");
    d.toolVersion = QStringLiteral("v9");
    d.releaseType = 1;
    d.versionMajor = 2;
    d.versionMinor = 3;
    return d;
}

// The two flag vectors are opposites, so mixing them up would show in a comparison. They must not
// be empty, since copyIndependentOfSource() writes to okFlags[0].
DesStatus makeDesStatus()
{
    DesStatus des;
    des.okFlags = {true, false};
    des.errorFlags = {false, true};
    des.desCount = 2;
    des.statusBits = 0x5;
    return des;
}

// A record with every member away from its default and every optional block engaged.
ModularDeviceStatus makeFull()
{
    ModularDeviceStatus s;
    s.connected = true;
    s.block1 = StatusBlock1{1, 2};
    SensorsStatus sensors;
    sensors.vccInt = 1000;
    // Needs more than 32 bits, so a reader or writer that narrowed the uptime would break the
    // round-trip comparison.
    sensors.uptime = 0x1234567890ULL;
    sensors.temps = {{QStringLiteral("fpga"), 41.5}, {QStringLiteral("board"), 30.25}};
    sensors.power = {{QStringLiteral("3V3"), PowerSensor{3.3, 0.5, 1.65}}};
    sensors.auxWord = 9;
    s.sensors = sensors;
    s.block2 = StatusBlock2{3, 4};
    ClockControlStatus clock;
    clock.selected = 1;
    clock.states = {{ClockControlType::External, true}, {ClockControlType::WhiteRabbit, false}};
    clock.lossOfLockCount = 5;
    s.clockControlStatus = clock;
    s.block3 = quint16(0xBEEF);
    s.desStatus = makeDesStatus();
    // The keys 0 and 3 leave a gap, so the entries have to keep their keys; storing them by
    // position would turn 3 into 1.
    s.feLinkStatus = {{0, FeLinkStatus{true, 1, 2}}, {3, FeLinkStatus{false, 0, 7}}};
    s.block4 = StatusBlock4{1, 2, 3, QStringLiteral("fw"), 4, 125.0};
    s.block5 = 0xCAFEu;
    s.block6 = StatusBlock6{1, 2, {10, 20}, 0xFFFFFFFFFFULL, 5};
    s.block7 = StatusBlock7{1, 2, {{QStringLiteral("rx"), -3.5}}, 3, 4, 5, 6, 7};
    s.networkPortStatus = {{1, NetworkPortStatus{true, 1000, 10, 20, 0}}};
    s.block8 = StatusBlock8{1, 2, 3};
    RunStatistic run;
    run.state = RunStatistic::RunActive;
    // The position in this list is the counter index: runStatisticCounters() expects 7 for
    // BlockedEvents, whose value is 1.
    run.counters = {100, 7, 2, 5000};
    s.runStatistic = run;
    s.block9 = StatusBlock9{1, 2, 3};
    TdcCoreStatus tdc;
    tdc.status = 0x11;
    // The second entry starts with its PLL flag false. copyIndependentOfSource() sets it to true
    // in the source and expects the copies to keep false.
    tdc.hptdcStatus = {HptdcStatus{true, true, 0, 0}, HptdcStatus{false, true, 0x10, 1}};
    s.tdcCoreStatus = tdc;
    s.gixDecDesStatus = GixDecDesStatus{GixDecDesChStatus{3, 1, 2, 99}};
    // Has both the highest and the lowest of 64 bits set. A double carries 53 significant bits and
    // would round this to 0x8000000000000000, so the round trip passes only if the number does not
    // travel through JSON as a double.
    s.gix40LvdsLuminosityStatus = Gix40LvdsLuminosityStatus{0x8000000000000001ULL, {1, 2, 3}};
    s.gix40LvdsTofTriggerStatus = Gix40LvdsTofTriggerStatus{Gix40LvdsTofTriggerModStatus{5, {4, 5}}};
    // The second value is 2 to the power 32, the smallest number that no longer fits in 32 bits;
    // cut to 32 bits it would become 0.
    s.evNumStatus = EvNumStatus{1, 0x100000000ULL};
    s.block10 = StatusBlock10{1, 2};
    WaveBlcStatus blc;
    blc.nCh = 64;
    blc.ctrl = 2;
    blc.regs = {{WaveBlcStatus::Baseline, 100}, {WaveBlcStatus::Threshold, 200}};
    s.waveBlcStatus = blc;
    s.block11 = StatusBlock11{1, 2};
    WrStatus wr;
    wr.linkUp = true;
    wr.mode = 2;
    wr.locked = true;
    wr.taiSeconds = 1700000000;
    wr.cycles = 12345;
    // Four distinct codes, so a wrong index gives a wrong value. The savedTimeCode() rows repeat
    // these numbers and must be changed along with them.
    wr.savedTimeCodes = {11, 0xFFFFFFFFFFFFFFFFULL, 33, 44};
    s.wrStatus = wr;
    s.sdbData = makeSdbData();
    s.sdbModules = {SdbModuleIndex{1}, SdbModuleIndex{0x8000000000000000ULL}};
    s.index = DeviceIndex(0xD8, 0x1A2B);
    return s;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself
// but fills the table for the slot of the same name, which then runs once per row.
class tst_ModularDeviceStatus : public QObject
{
    Q_OBJECT

private slots:
    void defaultState();
    void assignmentFollowsSourceBlocks();
    void selfAssignment();
    void copyIndependentOfSource();
    void savedTimeCode_data();
    void savedTimeCode();
    void timeCode();
    void runStatisticCounters();
    void accessors();
    void blockSummaries();
    void sdbDataMemberwise_data();
    void sdbDataMemberwise();
    void everyMemberCountsForEquality();
    void jsonRoundTrip();
    void variantRoundTrip();
};

void tst_ModularDeviceStatus::defaultState()
{
    const ModularDeviceStatus s;
    // The 28 listed members are 22 optional blocks and six plain ones: connected, the two port
    // maps, sdbData, sdbModules and index. Adding a member means updating this number here, in
    // everyMemberCountsForEquality() and in jsonRoundTrip(), and giving the member a non-default
    // value in makeFull().
    QCOMPARE(qem::fields::count<ModularDeviceStatus>(), std::size_t(28));
    QVERIFY(!s.connected);
    int optionals = 0;
    qem::fields::forEach(s, [&](const char *name, const auto &member) {
        // The branch must be discarded at compile time, because has_value() would not compile for
        // members such as the bool or the maps. QFAIL returns from the lambda, not from the test,
        // so the walk goes on after a failure has been recorded.
        if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
            ++optionals;
            if (member.has_value())
                QFAIL(name);
        }
    });
    // Guards the loop above: if the trait matched nothing, no block would be examined and the
    // emptiness check would pass without having tested anything.
    QCOMPARE(optionals, 22);
    QVERIFY(s.feLinkStatus.isEmpty());
    QVERIFY(s.networkPortStatus.isEmpty());
    QVERIFY(s.sdbModules.isEmpty());
    QCOMPARE(s.index, DeviceIndex(0, 0));

    // Every number of the self-description starts at zero, every text and list empty.
    const QJsonObject sdb = qem::json::toJson(s.sdbData).toObject();
    QCOMPARE(sdb.size(), 18);
    for (auto it = sdb.begin(); it != sdb.end(); ++it) {
        const QJsonValue v = it.value();
        if (it.key() == QLatin1String("product"))
            QCOMPARE(v.toObject(), qem::json::toJson(SdbProduct{0, 0, {}, {}, {}}).toObject());
        else if (it.key() == QLatin1String("devices"))
            QVERIFY(v.toArray().isEmpty());
        else if (v.isString())
            QVERIFY2(v.toString().isEmpty() || v.toString() == QLatin1String("0"), qPrintable(it.key()));
        else
            QVERIFY2(v.toDouble() == 0, qPrintable(it.key()));
    }
    QVERIFY(s.sdbData == SdbData());
    QVERIFY(s == ModularDeviceStatus());
    const ModularDeviceStatus copy(s);
    QVERIFY(copy == s);
}

// Walks one optional block through the transitions of an assignment: engaged to empty, empty to
// engaged, and engaged to engaged with other contents. The target starts as a copy with the block
// engaged, so the first assignment has something to clear.
void tst_ModularDeviceStatus::assignmentFollowsSourceBlocks()
{
    ModularDeviceStatus withDes;
    withDes.desStatus = makeDesStatus();
    const ModularDeviceStatus withoutDes;

    ModularDeviceStatus target = withDes;
    target = withoutDes;
    QVERIFY(!target.desStatus.has_value());
    QVERIFY(target == withoutDes);

    target = withDes;
    QVERIFY(target.desStatus.has_value());
    QCOMPARE(target.desStatus->okFlags, QVector<bool>({true, false}));
    QCOMPARE(target.desStatus->errorFlags, QVector<bool>({false, true}));
    QCOMPARE(target.desStatus->desCount, 2u);
    QCOMPARE(target.desStatus->statusBits, quint16(0x5));

    // Both engaged: the members are assigned, shorter vectors included.
    ModularDeviceStatus other;
    // One flag per vector instead of two: the target must shrink to the source's length and not
    // keep its former second element.
    other.desStatus = DesStatus{{true}, {false}, 1, 0};
    target = other;
    QCOMPARE(target.desStatus->okFlags, QVector<bool>({true}));
    QVERIFY(target == other);
}

void tst_ModularDeviceStatus::selfAssignment()
{
    ModularDeviceStatus s = makeFull();
    // Assigning through a reference still makes source and target the same object, without the
    // warning that common compilers give for a literal s = s. The result is compared with a newly
    // built record, since comparing s with itself would prove nothing.
    const ModularDeviceStatus &alias = s;
    s = alias;
    QVERIFY(s == makeFull());
}

// Qt containers share their data between copies until one of them is written to. The test covers
// both the copy constructor and the assignment operator, then changes the source at several
// depths: a flag in a vector, a map value, a nested string, a whole block. Neither copy may
// follow.
void tst_ModularDeviceStatus::copyIndependentOfSource()
{
    ModularDeviceStatus board = makeFull();
    const ModularDeviceStatus copy = board;
    ModularDeviceStatus assigned;
    assigned = board;

    // The framework refreshes the board's record.
    board.connected = false;
    board.desStatus->okFlags[0] = false;
    board.tdcCoreStatus->hptdcStatus[1].pllLocked = true;
    board.sensors->temps[QStringLiteral("fpga")] = 99;
    board.sdbData.devices.append(SdbDevice());
    board.sdbData.product.name = QStringLiteral("other");
    board.wrStatus->savedTimeCodes[0] = 0;
    board.runStatistic.reset();
    board.sdbModules.clear();
    board.index.serial = 1;

    QVERIFY(copy == makeFull());
    QVERIFY(assigned == makeFull());
    // Shows that the changes above really took effect; without it, the two checks before could
    // pass on a source that had never changed.
    QVERIFY(board != makeFull());
    QCOMPARE(copy.desStatus->okFlags, QVector<bool>({true, false}));
    QCOMPARE(copy.sdbData.devices.size(), 1);
}

// Indexes 0 to 3 are valid and carry the codes from makeFull(). The others cover the nearest
// misses on both sides and the extremes of int; their value column is 0, because an absent code is
// expected to give the same time as code 0.
void tst_ModularDeviceStatus::savedTimeCode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("present");
    QTest::addColumn<quint64>("value");
    QTest::newRow("0") << 0 << true << quint64(11);
    QTest::newRow("1 (all bits)") << 1 << true << quint64(0xFFFFFFFFFFFFFFFFULL);
    QTest::newRow("2") << 2 << true << quint64(33);
    QTest::newRow("3") << 3 << true << quint64(44);
    QTest::newRow("-1") << -1 << false << quint64(0);
    QTest::newRow("4") << 4 << false << quint64(0);
    QTest::newRow("INT_MIN") << INT_MIN << false << quint64(0);
    QTest::newRow("INT_MAX") << INT_MAX << false << quint64(0);
}

void tst_ModularDeviceStatus::savedTimeCode()
{
    QFETCH(int, index);
    QFETCH(bool, present);
    QFETCH(quint64, value);
    const WrStatus wr = *makeFull().wrStatus;
    // The expected warning has to be announced before the call that emits it. Qt Test fails the
    // row if an announced message never comes, so this also proves that a bad index is reported.
    if (!present)
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("No saved White Rabbit time code %1 (0 to 3)").arg(index)));
    // The raw code is kept as the board gave it; the time is made from it.
    const TaiTime time = wr.savedTimeCode(index);
    QCOMPARE(time, TaiTime::fromTimeCode(value));
    // The condition protects the test's own array access: size_t(-1) would be a huge index.
    if (present)
        QCOMPARE(wr.savedTimeCodes[size_t(index)], value);
}

// The code holds the seconds above bit 28 and the 8 ns cycles below it. With 124999999 cycles,
// 124999999 * 8 gives 999999992 ns, one cycle short of a full second, and the cycle count still
// fits below 2 to the power 28, so it does not spill into the seconds.
void tst_ModularDeviceStatus::timeCode()
{
    WrStatus wr;
    wr.taiSeconds = 1700000000;
    wr.cycles = 124999999; // last 8 ns tick of the second
    QCOMPARE(wr.rawTimeCode(), (quint64(1700000000) << 28) | 124999999u);
    QCOMPARE(wr.timeCode().sec, quint64(1700000000));
    QCOMPARE(wr.timeCode().ns, 999999992u);
    QCOMPARE(wr.timeCode().toTimeCode(), wr.rawTimeCode());
    QCOMPARE(WrStatus().rawTimeCode(), quint64(0));
    QVERIFY(WrStatus().timeCode().isNull());
}

void tst_ModularDeviceStatus::runStatisticCounters()
{
    const RunStatistic run = *makeFull().runStatistic;
    QCOMPARE(run.getCounter(RunStatistic::BlockedEvents), quint64(7));
    // Pins the number behind the name, because the counters are stored by position: moving the
    // enumerator would silently read another counter.
    QCOMPARE(int(RunStatistic::BlockedEvents), 1);
    QCOMPARE(run.getCounter(RunStatistic::AcceptedEvents), quint64(100));
    QCOMPARE(run.getCounter(RunStatistic::RunTimeMs), quint64(5000));

    // The casts make indexes outside the list, one beyond the end and one negative. Both must give
    // 0 and a warning that names the index, rather than read outside the counters.
    QTest::ignoreMessage(QtWarningMsg, "Run statistic has no counter 9");
    QCOMPARE(run.getCounter(static_cast<RunStatistic::CounterIndex>(9)), quint64(0));
    QTest::ignoreMessage(QtWarningMsg, "Run statistic has no counter -1");
    QCOMPARE(run.getCounter(static_cast<RunStatistic::CounterIndex>(-1)), quint64(0));
}

void tst_ModularDeviceStatus::accessors()
{
    ModularDeviceStatus s;
    s.index = DeviceIndex(0xD8, 0x1A2B);
    // The serial number appears in upper-case hexadecimal without a prefix, so 0x1A2B becomes
    // 1A2B. In the second case the id 0x01 itself appears as 0x01, and the serial 0xff as FF.
    QCOMPARE(s.getDeviceName(), QStringLiteral("%1-1A2B").arg(s.index.getDeviceIdName()));
    QCOMPARE(s.getDeviceIdent(), QStringLiteral("Device ") + s.getDeviceName());
    s.index = DeviceIndex(0x01, 0xff);
    QCOMPARE(s.getDeviceName(), QStringLiteral("0x01-FF"));

    // A finished run needs both the statistic block and the finished state; a missing block counts
    // as not finished instead of being dereferenced.
    QVERIFY(!s.isRunFinished());
    s.runStatistic = RunStatistic();
    s.runStatistic->state = RunStatistic::RunActive;
    QVERIFY(!s.isRunFinished());
    s.runStatistic->state = RunStatistic::RunFinished;
    QVERIFY(s.isRunFinished());

    // The caller gets an empty map both when there is no sensor block and when the block is there
    // without readings, so it need not check for the block first.
    QVERIFY(s.getTemps().isEmpty());
    s.sensors = SensorsStatus();
    QVERIFY(s.getTemps().isEmpty());
    s.sensors->temps.insert(QStringLiteral("fpga"), 41.5);
    QCOMPARE(s.getTemps(), (QMap<QString, double>{{QStringLiteral("fpga"), 41.5}}));
}

void tst_ModularDeviceStatus::blockSummaries()
{
    // A summary has one line per problem, joined by line breaks, and is empty when both locks hold
    // and the two numbers are zero. The error bits are padded to four hexadecimal digits, so
    // 0x0102 keeps its leading zero, while the overflow count is decimal.
    QCOMPARE(HptdcStatus({true, true, 0, 0}).getSummary(), QString());
    QCOMPARE(HptdcStatus({false, true, 0, 0}).getSummary(), QStringLiteral("PLL not locked"));
    QCOMPARE(HptdcStatus({true, false, 0x0102, 3}).getSummary(),
             QStringLiteral("DLL not locked\nError bits: 0x0102\nFIFO overflows: 3"));

    // 3 is binary 011 and passes. 5 is binary 101: it keeps the lowest bit, loses the middle one
    // and gains the third, and the three texts expected below follow that order.
    QVERIFY(GixDecDesChStatus({3, 0, 0, 0}).isOk());
    QVERIFY(!GixDecDesChStatus({5, 0, 0, 0}).isOk());
    QCOMPARE(GixDecDesChStatus({5, 0, 0, 0}).getStatusStringList(),
             QStringList({QStringLiteral("Rx locked"), QStringLiteral("Word not aligned"), QStringLiteral("Code error")}));
}

using SdbMutation = std::function<void(SdbData &)>;

// A table of a label and a function that changes one thing in an SdbData. It is built on the first
// call and then kept, so the indexes handed out by the data slot still fit when the test looks
// them up. A new SdbData field needs an entry here, with a value that differs from makeSdbData().
static const QVector<QPair<const char *, SdbMutation>> &sdbMutations()
{
    static const QVector<QPair<const char *, SdbMutation>> list = {
        {"sdbVersion", [](SdbData &d) { d.sdbVersion = 9; }},
        {"recordCount", [](SdbData &d) { d.recordCount = 9; }},
        {"busType", [](SdbData &d) { d.busType = 9; }},
        {"interconnectVersion", [](SdbData &d) { d.interconnectVersion = 9; }},
        {"addrFirst", [](SdbData &d) { d.addrFirst = 1ULL << 40; }},
        {"addrLast", [](SdbData &d) { d.addrLast = 1ULL << 63; }},
        {"product.vendorId", [](SdbData &d) { d.product.vendorId = 1; }},
        {"product.deviceId", [](SdbData &d) { d.product.deviceId = 1; }},
        {"product.name", [](SdbData &d) { d.product.name = QStringLiteral("x"); }},
        {"product.version", [](SdbData &d) { d.product.version = QStringLiteral("x"); }},
        {"product.date", [](SdbData &d) { d.product.date = QStringLiteral("x"); }},
        {"devices added", [](SdbData &d) { d.devices.append(SdbDevice()); }},
        {"devices[0].abiClass", [](SdbData &d) { d.devices[0].abiClass = 9; }},
        {"devices[0].abiVersion", [](SdbData &d) { d.devices[0].abiVersion = 9; }},
        {"devices[0].busFlags", [](SdbData &d) { d.devices[0].busFlags = 9; }},
        {"devices[0].addrFirst", [](SdbData &d) { d.devices[0].addrFirst = 9; }},
        {"devices[0].addrLast", [](SdbData &d) { d.devices[0].addrLast = 9; }},
        {"devices[0].product.name", [](SdbData &d) { d.devices[0].product.name = QStringLiteral("x"); }},
        {"buildFlags", [](SdbData &d) { d.buildFlags = 9; }},
        {"gitHash", [](SdbData &d) { d.gitHash = QStringLiteral("x"); }},
        {"buildDate", [](SdbData &d) { d.buildDate = QStringLiteral("x"); }},
        {"buildTime", [](SdbData &d) { d.buildTime = QStringLiteral("x"); }},
        {"buildHost", [](SdbData &d) { d.buildHost = QStringLiteral("x"); }},
        {"builder", [](SdbData &d) { d.builder = QStringLiteral("x"); }},
        {"toolVersion", [](SdbData &d) { d.toolVersion = QStringLiteral("x"); }},
        {"releaseType", [](SdbData &d) { d.releaseType = 9; }},
        {"versionMajor", [](SdbData &d) { d.versionMajor = 9; }},
        {"versionMinor", [](SdbData &d) { d.versionMinor = 9; }},
    };
    return list;
}

void tst_ModularDeviceStatus::sdbDataMemberwise_data()
{
    QTest::addColumn<int>("mutation");
    // A row carries just the index into the table, and the label becomes the row name, so a
    // failure names the field whose change went unnoticed.
    for (int i = 0; i < sdbMutations().size(); ++i)
        QTest::newRow(sdbMutations().at(i).first) << i;
}

void tst_ModularDeviceStatus::sdbDataMemberwise()
{
    QFETCH(int, mutation);
    const SdbData base = makeSdbData();
    SdbData changed = base;
    sdbMutations().at(mutation).second(changed);
    // Both operators are checked, since != could be written separately from == and disagree with
    // it.
    QVERIFY(changed != base);
    QVERIFY(!(changed == base));

    // The same difference shows in the whole status, as readers compare it.
    ModularDeviceStatus a, b;
    a.sdbData = base;
    b.sdbData = changed;
    QVERIFY(a != b);
    b.sdbData = base;
    QVERIFY(a == b);
}

// For each listed field, takes a full record, resets that one member to its default and expects
// inequality. This works only while makeFull() gives every member a non-default value; a member
// left at its default would fail here under its own name.
void tst_ModularDeviceStatus::everyMemberCountsForEquality()
{
    const ModularDeviceStatus full = makeFull();
    const ModularDeviceStatus empty;
    int checked = 0;
    // The fold over the comma operator calls the inner lambda once per field, from left to right.
    // QVERIFY2 leaves just that inner lambda, so after a failure the remaining fields are still
    // tried, but the count below falls short of 28.
    std::apply(
        [&](auto... field) {
            (
                [&] {
                    ModularDeviceStatus s = full;
                    s.*(field.member) = empty.*(field.member);
                    QVERIFY2(s != full, field.name);
                    ++checked;
                }(),
                ...);
        },
        ModularDeviceStatus::fieldList());
    QCOMPARE(checked, 28);
}

void tst_ModularDeviceStatus::jsonRoundTrip()
{
    const ModularDeviceStatus full = makeFull();
    const QJsonObject json = qem::json::toJson(full).toObject();
    QCOMPARE(json.size(), 28);
    for (auto it = json.begin(); it != json.end(); ++it)
        QVERIFY2(!it.value().isNull(), qPrintable(it.key()));

    // The object is turned into text and parsed again, so the comparison also covers what number
    // formatting and parsing do to the values, not just the tree in memory.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    ModularDeviceStatus read;
    QString error;
    QVERIFY2(qem::json::fromJson(QJsonDocument::fromJson(text).object(), read, &error), qPrintable(error));
    QVERIFY(read == full);

    // Reading a default record's form over a full one empties every block again.
    QVERIFY2(qem::json::fromJson(qem::json::toJson(ModularDeviceStatus()), read, &error), qPrintable(error));
    QVERIFY(read == ModularDeviceStatus());

    // A wrong kind of value is refused with the member's path.
    QJsonObject bad = json;
    // QJsonObject::value() returns a copy, so the changed inner object has to be inserted again.
    // The record has four saved codes, and an array of three must be refused instead of being
    // filled up.
    QJsonObject wr = bad.value(QStringLiteral("wrStatus")).toObject();
    wr.insert(QStringLiteral("savedTimeCodes"), QJsonArray{1, 2, 3});
    bad.insert(QStringLiteral("wrStatus"), wr);
    ModularDeviceStatus scratch;
    QVERIFY(!qem::json::fromJson(bad, scratch, &error));
    QVERIFY2(error.contains(QStringLiteral("wrStatus.savedTimeCodes")), qPrintable(error));
}

// QVariant::value() returns a default-constructed object when the stored type does not match,
// which would differ from these filled ones. Two blocks are also wrapped on their own, since each
// type must be known to the meta-type system separately.
void tst_ModularDeviceStatus::variantRoundTrip()
{
    const ModularDeviceStatus full = makeFull();
    const QVariant v = QVariant::fromValue(full);
    QVERIFY(v.value<ModularDeviceStatus>() == full);
    const QVariant tdc = QVariant::fromValue(*full.tdcCoreStatus);
    QVERIFY(tdc.value<TdcCoreStatus>() == *full.tdcCoreStatus);
    const QVariant wr = QVariant::fromValue(*full.wrStatus);
    QVERIFY(wr.value<WrStatus>() == *full.wrStatus);
}

QTEST_GUILESS_MAIN(tst_ModularDeviceStatus)
#include "tst_ModularDeviceStatus.moc"
