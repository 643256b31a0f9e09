/*
 * Drives a simulated board through runs and checks what becomes of its blocks: dump files on disk,
 * running statistics and decoded events. The usual path is a simulated board in the registry, a
 * Board connected to it, and a Companion that takes that Board and hangs a dump on it; tests of
 * the file logic alone use a DravnetDump directly. The dump directory and the registry are
 * process-wide, so cleanup() resets both between tests. A dump is added from the event loop, so a
 * test has to process events or call updateDravnetInterfaces() before it uses one.
 */
#include "DumpFileReader.h"
#include "QueuedCalls.h"

#include <qem-daq/options/FrameworkOptions.h>
#include <qem-daq/device/DravnetDump.h>
#include <qem-daq/device/DravnetVuskDevGlobal.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/StreamFormat.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Board with nothing but the framework's own behaviour, so what the tests see comes from the base
// class.
class Board : public ModularVuskDevice
{
public:
    explicit Board(const DeviceIndex &index) : ModularVuskDevice(index, status)
    {
        // Long enough to keep periodic status reads out of these tests;
        // destructorDisconnectsAndDeletesBoard() shortens it again because it needs the polling.
        setStatusPollInterval(100000);
        setReconnectInterval(5);
    }
    ModularDeviceStatus status;
};

// Gives the class under test a status object and makes the moment a dump is added visible. It
// takes the board over: destroying a Companion also disposes of its Board, so tests must not
// delete that themselves.
class Companion : public DravnetVuskDevGlobal
{
public:
    explicit Companion(Board *board) : DravnetVuskDevGlobal(board, status) {}
    ModularDeviceStatus status;
    // In the order of the calls, so a second dump for the same board would show up as a second
    // element.
    QList<DravnetDump *> added;

protected:
    // A virtual call made from the base constructor would not reach this override, which is why
    // the dump has to be added after construction.
    void postAddDravnetDump(DravnetDump *dump) override { added.append(dump); }
};

} // namespace

class tst_DravnetVuskDevGlobal : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void dumpIsAddedLaterThroughOverride();
    void dumpFilePerBoardHoldsTheRunsBlocks();
    void eachRunBeginsAFile_data();
    void eachRunBeginsAFile();
    void runStartReachesTheDump();
    void noDumpDirWritesNothing();
    void jsonBlocksOfOtherBoardsAreIgnored();
    void decodesOnlyWhenAsked();
    void destructorDisconnectsAndDeletesBoard();

private:
    // Registers a simulated board, then lets a new Board find it. The registry holds the simulated
    // side until cleanup(); the returned Board has no parent and is meant to be handed to a
    // Companion.
    static Board *connectedBoard(const DeviceIndex &index)
    {
        SimulatedBoard *sim = SimulatedBoardFactory::createGeneric(index);
        sim->setStreamInterval(5);
        // The tests count on this number: 3 blocks must show up as 6 events in the statistics, and
        // one decoded block must hold 2 events.
        sim->setEventsPerBlock(2);
        SimulatedBoardRegistry::instance().add(sim);
        auto *board = new Board(index);
        // The spy has to exist before the address is set, or the signal could pass unseen.
        QSignalSpy connected(board, &QtVuskDevice::deviceConnected);
        board->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        // QVERIFY returns without a value and so can't be used in this function. The Board comes
        // back after at most two seconds whether it connected or not, and a test that depends on
        // the connection checks isConnected() itself.
        connected.wait(2000);
        return board;
    }
};

void tst_DravnetVuskDevGlobal::cleanup()
{
    FrameworkOptions::instance().dumpDir.clear();
    // Companions leave their boards queued for deletion. Sending those events here makes the
    // boards go before the registry drops the simulated boards they talk to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SimulatedBoardRegistry::instance().clear();
}

// Checks that construction alone adds nothing, that one pass of the event loop adds the dump and
// reports it through the override, and that a further update finds it in place.
void tst_DravnetVuskDevGlobal::dumpIsAddedLaterThroughOverride()
{
    auto *board = new Board(DeviceIndex(0xE6, 1));
    Companion companion(board);
    QVERIFY(companion.added.isEmpty());
    QVERIFY(!companion.getDravnetDump());
    QCoreApplication::processEvents();
    QCOMPARE(companion.added.size(), 1);
    QCOMPARE(companion.added.first(), companion.getDravnetDump());
    QCOMPARE(companion.getDravnetDump()->getDeviceIndex(), DeviceIndex(0xE6, 1));
    companion.updateDravnetInterfaces();
    QCOMPARE(companion.added.size(), 1); // one dump per board
}

void tst_DravnetVuskDevGlobal::dumpFilePerBoardHoldsTheRunsBlocks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FrameworkOptions::instance().dumpDir = dir.filePath(QStringLiteral("dumps")); // made when needed

    const DeviceIndex a(0xE6, 0xA1);
    const DeviceIndex b(0xE6, 0xB2);
    Companion first(connectedBoard(a));
    Companion second(connectedBoard(b));
    QVERIFY(first.getDevice()->isConnected() && second.getDevice()->isConnected());
    QCoreApplication::processEvents(); // the dumps are added
    // The number given here is kept by the run that follows, so it turns up in the file name, the
    // file header and the statistics.
    first.resetDravnet(100);
    second.resetDravnet(100);

    // Attached before the runs start, because the comparisons below need the exact number of
    // blocks in the dump, not a minimum.
    QSignalSpy blocksA(first.getDevice(), &QtVuskDevice::dataBlockReceived);
    QSignalSpy blocksB(second.getDevice(), &QtVuskDevice::dataBlockReceived);
    QVERIFY(first.getDevice()->writeSoftRun(true));
    QVERIFY(second.getDevice()->writeSoftRun(true));
    QTRY_VERIFY(blocksA.count() >= 3 && blocksB.count() >= 3);
    QVERIFY(first.getDevice()->writeSoftRun(false));
    QVERIFY(second.getDevice()->writeSoftRun(false));

    const QStringList files = QDir(FrameworkOptions::instance().dumpDir).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    // The name starts with the board kind in hex, followed by another hex field, the sequence
    // number 100 and digit groups of 8, 6 and 3.
    for (const QString &name : files)
        QVERIFY2(QRegularExpression(QStringLiteral("^e6_[0-9a-f]+_100_[0-9]{8}-[0-9]{6}-[0-9]{3}\\.qdd$"))
                     .match(name)
                     .hasMatch(),
                 qPrintable(name));

    // Stopping the run leaves the path in place, so the file can still be found through the dump
    // until the next reset or run start.
    const DumpFile dumpA = readDump(first.getDravnetDump()->currentFilePath());
    QVERIFY(dumpA.valid);
    QCOMPARE(dumpA.kind, DeviceId(0xE6));
    QCOMPARE(dumpA.serial, a.serial);
    QCOMPARE(dumpA.seqNum, 100);
    QCOMPARE(dumpA.records.size(), blocksA.count());
    // The sizes were compared first, so the index is valid in both lists. Payloads must match byte
    // for byte and in the order of arrival.
    for (int i = 0; i < blocksA.count(); ++i) {
        QCOMPARE(dumpA.records[i].type, quint32(DravnetDump::StreamBlock));
        QCOMPARE(dumpA.records[i].payload, blocksA[i].first().toByteArray());
    }
    const DumpFile dumpB = readDump(second.getDravnetDump()->currentFilePath());
    QCOMPARE(dumpB.serial, b.serial);
    QCOMPARE(dumpB.records.size(), blocksB.count());
    QCOMPARE(first.getStats().blocks, quint64(blocksA.count()));
    QCOMPARE(first.getStats().events, quint64(2 * blocksA.count()));
    QCOMPARE(first.getStats().seqNum, 100);

    // The next run goes into a new file under its own sequence number.
    const QString firstRun = first.getDravnetDump()->currentFilePath();
    // A reset zeroes the statistics and lets go of the current file. The path stays empty until a
    // block arrives, since that is what creates the next file.
    first.resetDravnet(101);
    QCOMPARE(first.getStats().blocks, quint64(0));
    QVERIFY(first.getDravnetDump()->currentFilePath().isEmpty());
    // From here the count covers the second run alone.
    blocksA.clear();
    QVERIFY(first.getDevice()->writeSoftRun(true));
    QVERIFY(blocksA.wait(2000));
    QVERIFY(first.getDevice()->writeSoftRun(false));
    const QString secondRun = first.getDravnetDump()->currentFilePath();
    QVERIFY(secondRun != firstRun);
    QVERIFY(QFileInfo(secondRun).fileName().contains(QStringLiteral("_101_")));
    QCOMPARE(readDump(secondRun).records.size(), blocksA.count());
    QCOMPARE(readDump(firstRun).records.size(), dumpA.records.size()); // the earlier file is left as it was
}

// The expected numbers follow one rule: counting begins at 0, and a run start moves to the next
// number if the current one was already used by a start or a block. A reset sets a fresh number,
// which the next start keeps.
void tst_DravnetVuskDevGlobal::eachRunBeginsAFile_data()
{
    // Steps: "s" a run starts, "b" a stream block, "rN" a reset to sequence number N.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("sequences"); // of the files, in the order written
    QTest::newRow("runs without resets") << QStringList{"s", "b", "b", "s", "b", "s", "b"} << QList<int>{0, 1, 2};
    QTest::newRow("reset before each run keeps its number")
        << QStringList{"r100", "s", "b", "r101", "s", "b"} << QList<int>{100, 101};
    QTest::newRow("stream before any run") << QStringList{"b", "s", "b"} << QList<int>{0, 1};
    // The first start uses up 0 without creating a file, the second moves on to 1, and the block
    // creates the single file.
    QTest::newRow("a run without blocks uses its number") << QStringList{"s", "s", "b"} << QList<int>{1};
    // The block after r7 uses up 7, so the next start goes to 8. Without that block the start
    // would keep 7, as it keeps 100 in the second row.
    QTest::newRow("reset within a run") << QStringList{"s", "b", "r7", "b", "s", "b"} << QList<int>{0, 7, 8};
}

void tst_DravnetVuskDevGlobal::eachRunBeginsAFile()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, sequences);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FrameworkOptions::instance().dumpDir = dir.path();
    DravnetDump dump(DeviceIndex(0xD0, 5));
    QStringList files;
    for (const QString &step : steps) {
        if (step == QLatin1String("s"))
            dump.startRun();
        else if (step.startsWith(QLatin1Char('r')))
            dump.reset(step.mid(1).toInt());
        else
            dump.addStreamBlock(QByteArray("block"));
        // After a start or a reset the path is empty until the next block, so those steps add
        // nothing. Further blocks of the same run return a path already listed.
        if (!dump.currentFilePath().isEmpty() && !files.contains(dump.currentFilePath()))
            files.append(dump.currentFilePath());
    }
    // The numbers are read from the file contents, independent of what the names say.
    QList<int> written;
    for (const QString &file : files)
        written.append(readDump(file).seqNum);
    QCOMPARE(written, sequences);
    // Counting the directory as well catches a file that was created but never showed up as the
    // current path.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), sequences.size());
}

void tst_DravnetVuskDevGlobal::runStartReachesTheDump()
{
    // The state machine's Starting (the framework's router links it) ends a board's dump file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FrameworkOptions::instance().dumpDir = dir.path();
    Companion companion(new Board(DeviceIndex(0xD0, 6)));
    // Adds the dump at once, so this test needs neither a connection nor the event loop.
    companion.updateDravnetInterfaces();
    companion.getDravnetDump()->addStreamBlock(QByteArray("before"));
    const QString first = companion.getDravnetDump()->currentFilePath();
    QVERIFY(!first.isEmpty());
    // Starting as the second argument leaves the file open. As the first argument, in the next
    // call, it ends the file.
    companion.onRunStateChanged(FsmState::Running, FsmState::Starting);
    QCOMPARE(companion.getDravnetDump()->currentFilePath(), first);
    companion.onRunStateChanged(FsmState::Starting, FsmState::Ready);
    QVERIFY(companion.getDravnetDump()->currentFilePath().isEmpty());
    companion.getDravnetDump()->addStreamBlock(QByteArray("run"));
    // The block sent before the run used number 0, so the run gets 1.
    QCOMPARE(readDump(companion.getDravnetDump()->currentFilePath()).seqNum, 1);
}

// Relies on dumpDir being unset, as cleanup() leaves it. Blocks of both kinds are then dropped and
// no path appears.
void tst_DravnetVuskDevGlobal::noDumpDirWritesNothing()
{
    DravnetDump dump(DeviceIndex(0xE6, 3));
    dump.addStreamBlock(QByteArray("abcd"));
    dump.sendJsonBlock(DeviceIndex(0xE6, 3), QByteArray("{}"));
    QVERIFY(dump.currentFilePath().isEmpty());
}

void tst_DravnetVuskDevGlobal::jsonBlocksOfOtherBoardsAreIgnored()
{
    QTemporaryDir dir;
    FrameworkOptions::instance().dumpDir = dir.path();
    DravnetDump dump(DeviceIndex(0xE3, 7));
    // Same kind but serial 8 instead of 7: the whole index has to match, and a foreign block must
    // not even create the file.
    dump.sendJsonBlock(DeviceIndex(0xE3, 8), QByteArray("{\"other\":1}"));
    QVERIFY(dump.currentFilePath().isEmpty());
    dump.sendJsonBlock(DeviceIndex(0xE3, 7), QByteArray("{\"status\":{}}"));
    const DumpFile file = readDump(dump.currentFilePath());
    QVERIFY(file.valid);
    QCOMPARE(file.records.size(), 1);
    QCOMPARE(file.records[0].type, quint32(DravnetDump::JsonBlock));
    QCOMPARE(file.records[0].payload, QByteArray("{\"status\":{}}"));
    // The block's text belongs in the record and must not find its way into the file name.
    QVERIFY(!QFileInfo(dump.currentFilePath()).fileName().contains(QLatin1Char('{')));
}

// Statistics run from the start, while decoding has to be created first and can be paused later.
// The statsUpdated signal serves as proof that blocks are arriving while no decoded data is
// expected.
void tst_DravnetVuskDevGlobal::decodesOnlyWhenAsked()
{
    const DeviceIndex index(0xB6, 0x1234);
    Companion companion(connectedBoard(index));
    QSignalSpy decoded(&companion, &DravnetVuskDevGlobal::deviceDataUpdated);
    QSignalSpy stats(&companion, &DravnetVuskDevGlobal::statsUpdated);
    QVERIFY(companion.getDevice()->writeSoftRun(true));
    QVERIFY(stats.wait(2000));
    QCOMPARE(decoded.count(), 0); // no decoder yet

    companion.setCreateDataDecoder(true);
    QVERIFY(decoded.wait(2000));
    const DecodedData data = decoded.last().first().value<DecodedData>();
    QCOMPARE(data.events.size(), 2);
    // Events are keyed by board, so the lookup uses the full index. A missing board would give a
    // default event and fail the comparisons below.
    const OvikEvent event = data.events.first().events.value(index);
    QCOMPARE(event.deviceId, DeviceId(0xB6));
    QCOMPARE(event.serial, quint64(0x1234));
    QCOMPARE(event.chHits.size(), 4);
    QCOMPARE(event.chHits.value(2).adcHits.size(), 1);
    QCOMPARE(event.chHits.value(2).adcHits.first().ch, quint8(2));
    QCOMPARE(event.chHits.value(2).adcHits.first().samples.size(), 16);

    companion.setDataDecodeEnabled(false);
    // Both spies are cleared after the switch, so the two statistics updates awaited next show
    // that blocks kept coming while none was decoded.
    decoded.clear();
    stats.clear();
    QTRY_VERIFY(stats.count() >= 2);
    QCOMPARE(decoded.count(), 0);
    QVERIFY(companion.getDevice()->writeSoftRun(false));
}

void tst_DravnetVuskDevGlobal::destructorDisconnectsAndDeletesBoard()
{
    const DeviceIndex index(0xE6, 0x99);
    Board *board = connectedBoard(index);
    // With fast polling, a board object that outlived its companion would soon leave entries in
    // the simulated board's journal.
    board->setStatusPollInterval(5);
    QPointer<Board> guard(board);
    SimulatedBoard *sim = SimulatedBoardRegistry::instance().board(index);
    QSignalSpy disconnected(board, &QtVuskDevice::deviceDisconnected);
    {
        Companion companion(board);
        // Lets the dump be added first, so the destructor is tested with one in place.
        QCoreApplication::processEvents();
    }
    // No events were processed since the scope ended, so the disconnection was reported from
    // within the destructor.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(guard); // deleted later, not inside the destructor
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    sim->clearJournal();
    // Gone with its timers; whatever it had queued has run by the time a marker behind it arrives.
    QVERIFY(waitQueuedCalls(sim));
    QVERIFY(sim->journal().isEmpty()); // nobody polls it any more
}

QTEST_GUILESS_MAIN(tst_DravnetVuskDevGlobal)
#include "tst_DravnetVuskDevGlobal.moc"
