// The per-spill status record of the data-stream companion: when a spill event is due, the
// postponement until the White Rabbit time codes are there, the record byte for byte against a
// golden one, and the records a simulated spill cycle leaves in the dump files.

#include "DumpFileReader.h"
#include "KibBoardFixture.h"
#include "KibDeviceGlobal.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/device/DravnetDump.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace kibfixture;

namespace {

// The Board fixture, the companion and every status here use this one index, because the companion
// drops a status that carries another board's index.
const DeviceIndex boardIndex(0xE3, 0x21);

// Whole seconds as the packed time code the status carries. The nanoseconds are 0, so the expected
// records show "ns":0 next to each second.
quint64 code(quint64 sec)
{
    return TaiTime{sec, 0}.toTimeCode();
}

// Builds a connected board's status with only the fields that matter for spill events. By default
// it carries every saved time code a record needs, so the companion can write at once; timeCodes =
// false leaves the White Rabbit status out altogether, which postpones the record.
YitKibStatus spillStatus(quint32 count, quint8 phase, quint64 lastSpillSec = 0, bool timeCodes = true)
{
    YitKibStatus s(boardIndex);
    s.connected = true;
    s.spillStatus.count = count;
    s.spillStatus.flags = phase;
    // No last spill is the raw code 0, not a packed time of second 0.
    s.spillStatus.lastSpillTaiCode = lastSpillSec ? code(lastSpillSec) : 0;
    if (timeCodes) {
        WrStatus wr;
        // The current time is one second later than the newest saved code, so a record that took
        // the current time instead of a saved one would show 1800000008 and fail the comparison.
        wr.taiSeconds = 1800000008;
        // Slot 0 comes out as the record's WR time, slot 2 as the spill start (1800000006) and
        // slot 3 as the spill stop (1800000007). Slot 1 stays 0 in every status, which proves that
        // no record waits for it.
        wr.savedTimeCodes = {code(1800000007), 0, code(1800000006), code(1800000007)};
        s.wrStatus = wr;
    }
    return s;
}

// The golden record's status: every key filled, a counter beyond channel 15 left out.
YitKibStatus goldenStatus()
{
    YitKibStatus s = spillStatus(6, 0x21, 1800000006); // phase 1 with a flag bit above the phase
    s.spillStatus.curSpillTimeMs = 1000;
    SensorsStatus sensors;
    sensors.temps = {{QStringLiteral("fpga"), 46.5}, {QStringLiteral("board"), 35.0}};
    s.sensors = sensors;
    // Counter type, then table number, then channel to value. Channels 0 and 15 are the two ends
    // of the 16-entry array in the record; the channels left out here must come out as 0.
    s.counters[DevCountersTypes::Input][0] = {{0, 100}, {15, 1600}};
    s.counters[DevCountersTypes::Input][1] = {{3, 5}};
    s.counters[DevCountersTypes::InputAfterReduction][0] = {{2, 75}};
    // Table 0 becomes befor_err and table 1 becomes after_err. Channel 16 has no place in a
    // 16-entry array, so its 9 must appear nowhere in the golden record.
    s.counters[DevCountersTypes::BeforeAfterErrors][0] = {{15, 1}, {16, 9}};
    s.counters[DevCountersTypes::BeforeAfterErrors][1] = {{15, 3}};
    return s;
}

// Compared byte for byte, so the spelling of the keys, their sorted order (QJsonObject sorts
// them), the missing white space and the seconds written as strings are all part of the format.
// 35.0 is written as 35. Any change here is a change for whoever reads the records.
const QByteArray golden = QByteArray(
    R"({"status":{"runTime":{)"
    R"("counters":{"after_err":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,3],"befor_err":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1],)"
    R"("input":{"0: In spill":[100,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1600],"1: Out of spill":[0,0,0,5,0,0,0,0,0,0,0,0,0,0,0,0]},)"
    R"("input_afterReduc":{"0: In spill":[0,0,75,0,0,0,0,0,0,0,0,0,0,0,0,0]}},)"
    R"("spill":{"count":6,"curSpillTimeMs":1000,"lastSpillTai":{"ns":0,"sec":"1800000006"},"phase":1,)"
    R"("spillStartTaiWrStat":{"ns":0,"sec":"1800000006"},"spillStopTaiWrStat":{"ns":0,"sec":"1800000007"}},)"
    R"("temp":{"board":35,"fpga":46.5},)"
    R"("time":{"WR":{"ns":0,"sec":"1800000007"},"app":1766000000}}}})");

// Unwraps the two outer levels of a record. A missing level or unreadable JSON gives an empty
// object, so the comparison that follows fails instead of crashing.
QJsonObject runTime(const QByteArray &record)
{
    return QJsonDocument::fromJson(record).object().value("status").toObject().value("runTime").toObject();
}

} // namespace

// Each case that needs a companion builds its own Board and KibDeviceGlobal, so no last status or
// pending record passes from one case to the next. The dump directory option is the one thing
// shared, and the case that sets it clears it again.
class tst_KibDeviceGlobal : public QObject
{
    Q_OBJECT
private slots:
    void spillEventDue_data();
    void spillEventDue();
    void goldenRecord();
    void recordWithoutTablesOrWhiteRabbit();
    void inputObjectKeys();
    void recordsFollowSpillEvents();
    void recordWaitsForTimeCodes_data();
    void recordWaitsForTimeCodes();
    void dumpFilesOfASpillCycle();
};

// Each row is a pair of consecutive statuses plus the pending flag. The values need the exact
// column type, hence 5u and quint64(9); the phases are int columns and are narrowed to quint8 only
// when the status is built.
void tst_KibDeviceGlobal::spillEventDue_data()
{
    QTest::addColumn<quint32>("lastCount");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<quint64>("lastTai");
    QTest::addColumn<quint64>("tai");
    QTest::addColumn<int>("lastPhase");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("due");
    QTest::newRow("nothing new") << 5u << 5u << quint64(9) << quint64(9) << 1 << 1 << false << false;
    QTest::newRow("count") << 5u << 6u << quint64(9) << quint64(9) << 1 << 1 << false << true;
    QTest::newRow("last-spill time") << 5u << 5u << quint64(9) << quint64(10) << 1 << 1 << false << true;
    // Only entering or leaving phase 4 counts as a phase event: 3 to 4 and 4 to 5 are due, 1 to 2
    // is not.
    QTest::newRow("into phase 4") << 5u << 5u << quint64(9) << quint64(9) << 3 << 4 << false << true;
    QTest::newRow("out of phase 4") << 5u << 5u << quint64(9) << quint64(9) << 4 << 5 << false << true;
    QTest::newRow("phase 1 to 2") << 5u << 5u << quint64(9) << quint64(9) << 1 << 2 << false << false;
    // 0x24 is phase 4 with the bit 0x20 on top. Comparing the raw flags would see 4 become 0x24
    // and report an event that did not happen.
    QTest::newRow("phase 4 kept, flag bits differ") << 5u << 5u << quint64(9) << quint64(9) << 4 << 0x24 << false << false;
    // Nothing differs between the two statuses, so the postponed record alone makes the event due.
    QTest::newRow("pending") << 5u << 5u << quint64(9) << quint64(9) << 1 << 1 << true << true;
}

void tst_KibDeviceGlobal::spillEventDue()
{
    QFETCH(quint32, lastCount);
    QFETCH(quint32, count);
    QFETCH(quint64, lastTai);
    QFETCH(quint64, tai);
    QFETCH(int, lastPhase);
    QFETCH(int, phase);
    QFETCH(bool, pending);
    QFETCH(bool, due);
    // The earlier status goes first, the new one second. Both carry complete time codes, but this
    // function only decides whether an event is due; waiting for the codes is left to the
    // companion.
    QCOMPARE(isSpillEventDue(spillStatus(lastCount, quint8(lastPhase), lastTai),
                             spillStatus(count, quint8(phase), tai), pending),
             due);
}

void tst_KibDeviceGlobal::goldenRecord()
{
    // The application time is passed in rather than read from the clock, which is what makes a
    // fixed golden record possible.
    const QByteArray record = makeSpillStatusRecord(goldenStatus(), 1766000000);
    QCOMPARE(record, golden);
}

void tst_KibDeviceGlobal::recordWithoutTablesOrWhiteRabbit()
{
    YitKibStatus s = spillStatus(1, 4, 0, false);
    const QJsonObject r = runTime(makeSpillStatusRecord(s, 1));
    const QJsonObject counters = r.value("counters").toObject();
    // The input objects have one key per table present, so without tables they are empty. The two
    // error arrays are always there with 16 zeros.
    QCOMPARE(counters.value("input").toObject(), QJsonObject());
    QCOMPARE(counters.value("input_afterReduc").toObject(), QJsonObject());
    QCOMPARE(counters.value("befor_err").toArray(), QJsonArray({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(counters.value("after_err").toArray().size(), 16);
    QCOMPARE(r.value("temp").toObject(), QJsonObject());
    // Without White Rabbit status the start and stop keys are left out, not written as zero.
    // lastSpillTai stays although its code is 0, since it comes from the spill status.
    QCOMPARE(r.value("spill").toObject().keys(), QStringList({"count", "curSpillTimeMs", "lastSpillTai", "phase"}));
    QCOMPARE(r.value("time").toObject().keys(), QStringList({"app"}));

    // Saved code 0 not set: the current time stands for it.
    s = spillStatus(1, 4);
    // makeSpillStatusRecord() itself does not insist on complete codes and falls back to the
    // current time. The companion never gets that far with code 0 missing: it postpones the
    // record, see recordWaitsForTimeCodes().
    s.wrStatus->savedTimeCodes[0] = 0;
    QCOMPARE(runTime(makeSpillStatusRecord(s, 1)).value("time").toObject().value("WR").toObject(),
             (QJsonObject{{"ns", 0}, {"sec", "1800000008"}}));
}

void tst_KibDeviceGlobal::inputObjectKeys()
{
    BaseDevCounters table;
    table[0] = {{1, 2}};
    table[3] = {{15, 7}};
    const QJsonObject object = getInputObject(table);
    // A table without a name of its own gets "Counter" and its number. Tables 1 and 2 are absent
    // from the input and get no key.
    QCOMPARE(object.keys(), QStringList({"0: In spill", "3: Counter 3"}));
    QCOMPARE(object.value("3: Counter 3").toArray().last().toInt(), 7);
    QCOMPARE(object.value("0: In spill").toArray().size(), 16);
}

void tst_KibDeviceGlobal::recordsFollowSpillEvents()
{
    Board b(boardIndex);
    // release() ends the fixture's ownership of the device, since the companion holds the pointer
    // from here on.
    KibDeviceGlobal companion(b.device.release());
    QSignalSpy records(&companion, &KibDeviceGlobal::sendJsonBlock);

    // The first status after creation: count 0, no last spill, not in spill.
    companion.deviceStatusUpdated(spillStatus(0, 1));
    // Count 0 and time 0 are no news to a fresh companion and phase 1 is not phase 4, so starting
    // the program between spills leaves no record.
    QCOMPARE(records.size(), 0);
    companion.deviceStatusUpdated(spillStatus(5, 1, 1800000001));
    QCOMPARE(records.size(), 1);
    companion.deviceStatusUpdated(spillStatus(6, 1, 1800000006));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.last().at(0).value<DeviceIndex>(), boardIndex);
    QCOMPARE(runTime(records.last().at(1).toByteArray()).value("spill").toObject().value("count").toInt(), 6);
    companion.deviceStatusUpdated(spillStatus(6, 1, 1800000006)); // the same again
    companion.deviceStatusUpdated(spillStatus(6, 2, 1800000006)); // 1 -> 2
    companion.deviceStatusUpdated(spillStatus(6, 3, 1800000006)); // 2 -> 3
    // The repeated status and the steps 1 to 2 and 2 to 3 add nothing to the two records made by
    // the new counts.
    QCOMPARE(records.size(), 2);
    companion.deviceStatusUpdated(spillStatus(6, 4, 1800000006)); // 3 -> 4
    companion.deviceStatusUpdated(spillStatus(6, 5, 1800000006)); // 4 -> 5
    QCOMPARE(records.size(), 4);

    // Another board's status is dropped and not kept.
    YitKibStatus other = spillStatus(9, 4, 1800000009);
    // With count 9, a new time and phase 4 this status would be due on three grounds if the index
    // were not checked first.
    other.index = DeviceIndex(0xE3, 0x99);
    companion.deviceStatusUpdated(other);
    QCOMPARE(records.size(), 4);
    // The kept status is what the next one is compared with. Had the other board's count 9 been
    // stored, this board's next status with count 6 would look like a new spill.
    QCOMPARE(companion.getLastStatus().spillStatus.count, 6u);
}

void tst_KibDeviceGlobal::recordWaitsForTimeCodes_data()
{
    // The record needs the saved codes 0, 2 and 3; code 1 is never looked at.
    QTest::addColumn<int>("missing");
    QTest::newRow("code 0 missing") << 0;
    QTest::newRow("code 2 missing") << 2;
    QTest::newRow("code 3 missing") << 3;
}

void tst_KibDeviceGlobal::recordWaitsForTimeCodes()
{
    QFETCH(int, missing);
    Board b(boardIndex);
    KibDeviceGlobal companion(b.device.release());
    QSignalSpy records(&companion, &KibDeviceGlobal::sendJsonBlock);
    // Makes a first record, so that count 5 is the known state and the next count 6 is the event
    // under test.
    companion.deviceStatusUpdated(spillStatus(5, 1, 1800000001));
    QCOMPARE(records.size(), 1);

    // A new count without White Rabbit status, then with one saved code missing: postponed.
    companion.deviceStatusUpdated(spillStatus(6, 1, 1800000006, false));
    QVERIFY(companion.isRecordPending());
    YitKibStatus incomplete = spillStatus(6, 1, 1800000006);
    incomplete.wrStatus->savedTimeCodes[std::size_t(missing)] = 0;
    // Its count 6 equals that of the status before, which the companion has already kept. Only the
    // pending mark keeps the event alive here.
    companion.deviceStatusUpdated(incomplete);
    QCOMPARE(records.size(), 1);
    QVERIFY(companion.isRecordPending());
    // The first complete status makes it, with its own values, though its count is not new.
    YitKibStatus later = spillStatus(6, 2, 1800000006);
    // A value the two earlier statuses do not have, to tell whether the record is built from the
    // completing status or from the one that raised the event.
    later.spillStatus.curSpillTimeMs = 999;
    companion.deviceStatusUpdated(later);
    QCOMPARE(records.size(), 2);
    QVERIFY(!companion.isRecordPending());
    const QJsonObject spill = runTime(records.last().at(1).toByteArray()).value("spill").toObject();
    QCOMPARE(spill.value("phase").toInt(), 2);
    QCOMPARE(spill.value("curSpillTimeMs").toInt(), 999);
    // The same status again must bring nothing, which shows that writing the record also cleared
    // the pending mark.
    companion.deviceStatusUpdated(later);
    QCOMPARE(records.size(), 2);
}

void tst_KibDeviceGlobal::dumpFilesOfASpillCycle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Set before updateDravnetInterfaces(), after which the companion is expected to have a dump
    // to write into.
    FrameworkOptions::instance().dumpDir = dir.path();
    Board b(boardIndex);
    Sim *sim = b.kib();
    sim->setTaiTime(TaiTime{1800000000, 0});
    KibDevice *board = b.device.release();
    KibDeviceGlobal companion(board);
    // Made by hand here: the companion sees a status only through this connection.
    connect(board, &KibDevice::statusUpdated, &companion, &KibDeviceGlobal::deviceStatusUpdated);
    companion.updateDravnetInterfaces();
    QVERIFY(companion.getDravnetDump());
    QSignalSpy connected(board, &QtVuskDevice::deviceConnected);
    board->setHostAddress(boardIndex, QHostAddress(QHostAddress::LocalHost), 0);
    QVERIFY(connected.wait(2000));

    // Two cycles of 7 s, a status read every 500 ms.
    for (int step = 0; step < 28; ++step) {
        // Moves the simulated clock, so the 28 steps of 500 ms cover 14 s of board time, from
        // 1800000000 to 1800000014, without waiting that long.
        sim->advance(500);
        QVERIFY(board->readStatus());
    }
    // The options object is shared by the whole process and must not keep the path of a directory
    // that is deleted at the end of this case. The files are read through dir.path() instead.
    FrameworkOptions::instance().dumpDir.clear();
    const QList<QByteArray> payloads = dumpPayloads(dir.path(), DravnetDump::JsonBlock);
    // Into the first spill (pending: no stop yet), its end, into the second spill, its end.
    QList<int> counts;
    QList<int> phases;
    for (const QByteArray &payload : payloads) {
        // Parsing and writing it again must give the same bytes, so the payload is exactly one
        // compact JSON document without padding or a trailing byte.
        QCOMPARE(QJsonDocument::fromJson(payload).toJson(QJsonDocument::Compact), payload);
        const QJsonObject r = runTime(payload);
        QCOMPARE(r.keys(), QStringList({"counters", "spill", "temp", "time"}));
        counts << r.value("spill").toObject().value("count").toInt();
        phases << r.value("spill").toObject().value("phase").toInt();
        QCOMPARE(r.value("temp").toObject().value("fpga").toDouble(), 46.5);
    }
    // Four events give three records. Entering the first spill is postponed for want of a stop
    // time and merges with its end: count 1, phase 1. Entering the second spill is written at
    // once, with the old count 1 and phase 4, because the stop code of the first spill is still
    // there. Its end brings count 2.
    QCOMPARE(counts, (QList<int>{1, 1, 2}));
    QCOMPARE(phases, (QList<int>{1, 4, 1}));
    const QJsonObject last = runTime(payloads.last()).value("spill").toObject();
    // The second spill runs from second 13 to second 14 of the simulated time. The last-spill time
    // is its start, and the WR time equals its stop.
    QCOMPARE(last.value("spillStartTaiWrStat").toObject().value("sec").toString(), QStringLiteral("1800000013"));
    QCOMPARE(last.value("spillStopTaiWrStat").toObject().value("sec").toString(), QStringLiteral("1800000014"));
    QCOMPARE(last.value("lastSpillTai").toObject().value("sec").toString(), QStringLiteral("1800000013"));
    QCOMPARE(runTime(payloads.last()).value("time").toObject().value("WR").toObject().value("sec").toString(),
             QStringLiteral("1800000014"));
    // The application time comes from the computer's clock and not from the simulated one, hence
    // the comparison with now and the tolerance of a minute.
    const qint64 app = qint64(runTime(payloads.last()).value("time").toObject().value("app").toDouble());
    QVERIFY(qAbs(app - QDateTime::currentSecsSinceEpoch()) < 60);
}

QTEST_GUILESS_MAIN(tst_KibDeviceGlobal)
#include "tst_KibDeviceGlobal.moc"
