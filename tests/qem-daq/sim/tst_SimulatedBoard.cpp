/*
 * Tests the simulated board from its two sides. On the transport side, execute and memRead obey
 * injected faults and leave journal entries, and an offline board refuses calls; on the test side,
 * setReg, setMemBlock and their like reach the same storage directly, whatever faults are set.
 * Further tests build boards with the factory, start their data stream by a register write, and
 * reach boards through the registry, which opens a transport for an index and a host address. The
 * registry is one instance for the whole process, so it has to be emptied between tests. Boards
 * added to it are left to it, while the others belong to the test that made them.
 */
#include <qem-daq/device/BusTransport.h>
#include <qem-daq/device/StreamFormat.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using tarnu::OpMode;
using tarnu::RegOp;
using tarnu::RegOpVector;

class tst_SimulatedBoard : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void registersAndJournal();
    void failedBatchChangesNothing_data();
    void failedBatchChangesNothing();
    void failNextCallsThenRecovers();
    void memoryReads();
    void memoryBlocks_data();
    void memoryBlocks();
    void registerRuns();
    void offlineBoardIsUnreachable();
    void softRunStreamsEvents();
    void registryAndTransport();
    void transportLosesLinkWhenBoardGoesOffline();
    void genericBoardListsFrameworkBlocks();
};

// Qt Test runs this after every test function and data row, failed ones included, so a board left
// in the shared registry cannot be found by the next test.
void tst_SimulatedBoard::cleanup()
{
    SimulatedBoardRegistry::instance().clear();
}

// One execute call makes one journal entry, however many operations it holds.
void tst_SimulatedBoard::registersAndJournal()
{
    SimulatedBoard board(DeviceIndex(0xD8, 1));
    quint16 read = 0;
    // Operations run in the order given, so the read sees the 0x8001 written just before it. The
    // value comes back twice: through the pointer and in the operation's own data field.
    RegOpVector ops{RegOp(OpMode::Write, 0x40, 0x8001), RegOp(OpMode::Read, 0x40, 0, &read)};
    QVERIFY(board.execute(ops));
    QCOMPARE(read, quint16(0x8001));
    QCOMPARE(ops[1].data, quint16(0x8001));
    QCOMPARE(board.reg(0x40), quint16(0x8001));

    const QList<SimulatedBoard::JournalEntry> journal = board.journal();
    QCOMPARE(journal.size(), 1);
    // A batch that holds a write is journalled as a write, even if it reads as well.
    QCOMPARE(journal[0].kind, SimulatedBoard::OpKind::Write);
    QVERIFY(journal[0].ok);
    QCOMPARE(journal[0].ops.size(), 2);
    QCOMPARE(journal[0].ops[1].data, quint16(0x8001)); // the value read back
    // The read of the same register is not listed here, just the written value.
    QCOMPARE(board.writesTo(0x40), QVector<quint16>{0x8001});

    board.clearJournal();
    QVERIFY(board.journal().isEmpty());
}

void tst_SimulatedBoard::failedBatchChangesNothing_data()
{
    QTest::addColumn<int>("fault"); // 0 address, 1 write kind, 2 next call
    QTest::newRow("address") << 0;
    QTest::newRow("write kind") << 1;
    QTest::newRow("next call") << 2;
}

// A batch is all or nothing. With the address fault, the second operation is the bad one, yet the
// first must not be applied either: register 0x10 keeps its 7 instead of becoming 1.
void tst_SimulatedBoard::failedBatchChangesNothing()
{
    QFETCH(int, fault);
    SimulatedBoard board(DeviceIndex(0xD8, 2));
    board.setReg(0x10, 7);
    if (fault == 0)
        board.failAddress(0x11);
    else if (fault == 1)
        board.failOpKind(SimulatedBoard::OpKind::Write);
    else
        board.failNextOps(1);

    RegOpVector ops{RegOp(OpMode::Write, 0x10, 1), RegOp(OpMode::Write, 0x11, 2)};
    QVERIFY(!board.execute(ops));
    QCOMPARE(board.reg(0x10), quint16(7));
    QCOMPARE(board.reg(0x11), quint16(0));
    // A call failed by an injected fault is still journalled, marked as not ok, but writesTo
    // leaves its values out, so it lists just what took effect.
    QCOMPARE(board.journal().size(), 1);
    QVERIFY(!board.journal().first().ok);
    QVERIFY(board.writesTo(0x10).isEmpty());

    // The same batch passes once the faults are cleared, so a refusal leaves nothing behind in the
    // board or in the operations.
    board.clearFaults();
    QVERIFY(board.execute(ops));
    QCOMPARE(board.reg(0x11), quint16(2));
}

void tst_SimulatedBoard::failNextCallsThenRecovers()
{
    SimulatedBoard board(DeviceIndex(0xD8, 3));
    // The budget counts calls of any kind: execute uses up the first, memRead the second, and the
    // third call works again without clearFaults.
    board.failNextOps(2);
    RegOpVector ops{RegOp(OpMode::Read, 0)};
    QVERIFY(!board.execute(ops));
    QVERIFY(!board.memRead(0, 4, nullptr));
    QVERIFY(board.execute(ops));

    board.failOpKind(SimulatedBoard::OpKind::Read);
    QVERIFY(!board.execute(ops));
    RegOpVector writes{RegOp(OpMode::Write, 1, 1)};
    QVERIFY(board.execute(writes)); // only reads fail
}

// Words that were never set read as 0, and a failed read leaves the caller's vector as it was.
void tst_SimulatedBoard::memoryReads()
{
    SimulatedBoard board(DeviceIndex(0xD8, 4));
    board.setMemBlock(0x20000, {1, 2, 3});
    QVector<quint32> words;
    // Starts one word before the block and ends one after it: 0x1FFFF gives 0, 0x20000 to 0x20002
    // give 1, 2, 3, and 0x20003 gives 0.
    QVERIFY(board.memRead(0x1FFFF, 5, &words));
    QCOMPARE(words, (QVector<quint32>{0, 1, 2, 3, 0}));
    QCOMPARE(board.journal().last().kind, SimulatedBoard::OpKind::MemRead);
    QCOMPARE(board.journal().last().memCount, quint32(5));

    board.failOpKind(SimulatedBoard::OpKind::MemRead);
    // Emptied first, so that finding it empty after the failed read shows that nothing was put in.
    words.clear();
    QVERIFY(!board.memRead(0x20000, 1, &words));
    QVERIFY(words.isEmpty());
    board.clearFaults();
    QVERIFY(!board.memRead(0, 0xFFFFFFFFu, &words)); // a read that size is refused, not attempted
}

// Blocks written, counted up and read at any address and length read back word for word.
void tst_SimulatedBoard::memoryBlocks_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("words");
    QTest::newRow("inside one page") << quint32(0x100) << 16;
    // The block passes 0x30000 after 16 words and ends at 0x32317.
    QTest::newRow("across pages") << quint32(0x2FFF0) << 9000;
    QTest::newRow("end of the address space") << quint32(0xFFFFFFFC) << 8; // wraps to 0 .. 3
}

void tst_SimulatedBoard::memoryBlocks()
{
    QFETCH(quint32, address);
    QFETCH(int, words);
    SimulatedBoard board(DeviceIndex(0xD8, 4));
    QVector<quint32> written(words);
    // The values are all different and none is 0, so a shifted, repeated or unwritten word shows
    // up in the comparison.
    for (int i = 0; i < words; ++i)
        written[i] = quint32(i * 7 + 1);
    board.setMemBlock(address, written);
    // Adds 5 to all words but the first and the last. Those two show that the addition stays
    // within its range: of 16 words, 14 change.
    board.addMemBlock(address + 1, QVector<quint32>(words - 2, 5));
    QVector<quint32> expected = written;
    for (int i = 1; i < words - 1; ++i)
        expected[i] += 5;

    QVector<quint32> read;
    QVERIFY(board.memRead(address, quint32(words), &read));
    QCOMPARE(read, expected);
    // Single-word access has to agree with the block read, above all at the edges.
    for (int i : {0, 1, words - 1})
        QCOMPARE(board.mem(address + quint32(i)), expected[i]);
    // memRead replaces the contents of the vector: two words are left here from a read that had
    // filled it with the whole block.
    QVERIFY(board.memRead(address - 2, 2, &read));
    QCOMPARE(read, (QVector<quint32>{0, 0})); // unwritten words before the block
    // Address arithmetic wraps at 32 bits: for the row at 0xFFFFFFFC with 8 words, this read
    // starts at address 4.
    QVERIFY(board.memRead(address + quint32(words), 3, &read));
    QCOMPARE(read, (QVector<quint32>{0, 0, 0}));

    // In the last row this is 0xFFFFFFFF and the next word is address 0, so the neighbour check
    // also covers the wrap.
    board.setMem(address + 3, 99);
    QCOMPARE(board.mem(address + 3), quint32(99));
    QCOMPARE(board.mem(address + 4), expected[4]);
}

void tst_SimulatedBoard::registerRuns()
{
    SimulatedBoard board(DeviceIndex(0xD8, 4));
    // Register addresses are 16 bits wide: 0xFFFE takes 1, 0xFFFF takes 2 and address 0 takes 3.
    board.setRegs(0xFFFE, {1, 2, 3}); // the last one wraps to address 0
    QCOMPARE(board.reg(0xFFFF), quint16(2));
    QCOMPARE(board.reg(0), quint16(3));
    QCOMPARE(board.regs(0xFFFD, 4), (QVector<quint16>{0, 1, 2, 3}));
    QVERIFY(board.regs(0x10, 0).isEmpty());
    QVERIFY(board.journal().isEmpty()); // the test side's access is not the transport's
}

void tst_SimulatedBoard::offlineBoardIsUnreachable()
{
    SimulatedBoard board(DeviceIndex(0xD8, 5));
    QSignalSpy online(&board, &SimulatedBoard::onlineChanged);
    board.setOnline(false);
    // Setting the state it already has is no change, so the spy below counts one signal for two
    // calls.
    board.setOnline(false);
    QCOMPARE(online.count(), 1);
    RegOpVector ops{RegOp(OpMode::Write, 1, 1)};
    QVERIFY(!board.execute(ops));
    QVERIFY(!board.readSdb(nullptr));
    // This is the difference from an injected fault, which leaves an entry marked as failed: a
    // call to an offline board leaves none.
    QVERIFY(board.journal().isEmpty()); // nothing reached it
    QCOMPARE(board.reg(1), quint16(0));
}

void tst_SimulatedBoard::softRunStreamsEvents()
{
    std::unique_ptr<SimulatedBoard> board(SimulatedBoardFactory::createGeneric(DeviceIndex(0xD8, 6)));
    board->setStreamInterval(5);
    // Three events per block counted from 100 give the first block the event numbers 100, 101 and
    // 102.
    board->setEventsPerBlock(3);
    board->setEventCounter(100);
    QSignalSpy blocks(board.get(), &SimulatedBoard::dataBlock);

    // Soft run through the trigger control block's control register.
    const quint16 ctrl = quint16(SimulatedBoardFactory::GenericTrigCtrlStatAddr / 2 + TrigCtrlStatModule::REG_CTRL);
    RegOpVector on{RegOp(OpMode::Write, ctrl, TrigCtrlStatModule::CTRL_SOFT_RUN)};
    QVERIFY(board->execute(on));
    QVERIFY(board->softRun());
    QVERIFY(blocks.wait(2000));

    const StreamDecodeResult decoded = StreamFormat::decodeBlock(blocks.first().first().toByteArray());
    QCOMPARE(decoded.badFrames, 0);
    QCOMPARE(decoded.frames.size(), 3);
    QCOMPARE(decoded.frames[0].evNum, quint32(100));
    QCOMPARE(decoded.frames[2].evNum, quint32(102));
    // The frames name their board by the two parts of the index it was created with, 0xD8 and 6.
    QCOMPARE(decoded.frames[0].deviceId, DeviceId(0xD8));
    QCOMPARE(decoded.frames[0].serialLow, quint32(6));

    RegOpVector off{RegOp(OpMode::Write, ctrl, 0)};
    QVERIFY(board->execute(off));
    QVERIFY(!board->softRun());
    // Counted after the stop, so blocks sent earlier do not matter: from here on the number must
    // not grow.
    const int count = blocks.count();
    QVERIFY(!blocks.wait(50));
    QCOMPARE(blocks.count(), count);
}

// Follows an index through the registry: added, found, opened, replaced and removed, with a signal
// for each addition and removal.
void tst_SimulatedBoard::registryAndTransport()
{
    auto &registry = SimulatedBoardRegistry::instance();
    QSignalSpy added(&registry, &SimulatedBoardRegistry::boardAdded);
    QSignalSpy removed(&registry, &SimulatedBoardRegistry::boardRemoved);
    const DeviceIndex index(0xD8, 0x77);
    registry.add(new SimulatedBoard(index));
    QCOMPARE(added.count(), 1);
    QCOMPARE(registry.indexes(), QList<DeviceIndex>{index});
    QVERIFY(registry.board(index));
    QVERIFY(!registry.board(DeviceIndex(0xD8, 0x78)));

    // Boards are reached at loopback only.
    QVERIFY(!registry.openTransport(index, QHostAddress(QStringLiteral("192.168.1.5"))));
    QVERIFY(!registry.openTransport(DeviceIndex(0xD8, 0x78), QHostAddress(QHostAddress::LocalHost)));
    std::unique_ptr<BusTransport> transport(registry.openTransport(index, QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(transport);
    SdbData sdb;
    QVERIFY(transport->readSdb(&sdb));
    QCOMPARE(sdb.product.deviceId, quint32(0xD8));

    // Replacing a board under the same index removes the old one first.
    registry.add(new SimulatedBoard(index));
    // Adding over an existing index announces one removal and leaves one board, so an index never
    // stands for two boards.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(registry.boards().size(), 1);
    QVERIFY(!transport->isOpen()); // its board is gone

    registry.remove(index);
    QCOMPARE(removed.count(), 2);
    QVERIFY(registry.indexes().isEmpty());
}

void tst_SimulatedBoard::transportLosesLinkWhenBoardGoesOffline()
{
    const DeviceIndex index(0xD8, 0x79);
    auto *board = new SimulatedBoard(index);
    SimulatedBoardRegistry::instance().add(board);
    std::unique_ptr<BusTransport> transport(
        SimulatedBoardRegistry::instance().openTransport(index, QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(transport);
    QSignalSpy lost(transport.get(), &BusTransport::linkLost);
    // The link loss is announced within this call: the count is checked at once, without running
    // an event loop.
    board->setOnline(false);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!transport->isOpen());
    board->setOnline(true);
    RegOpVector ops{RegOp(OpMode::Read, 0)};
    QVERIFY(!transport->regOpExec(ops)); // a lost link stays closed: the board object opens a new one
    // Coming back online makes the board reachable again, but through a new transport from the
    // registry.
    std::unique_ptr<BusTransport> reopened(
        SimulatedBoardRegistry::instance().openTransport(index, QHostAddress(QHostAddress::LocalHost)));
    QVERIFY(reopened && reopened->regOpExec(ops));
}

void tst_SimulatedBoard::genericBoardListsFrameworkBlocks()
{
    // No maker is registered for kind 0x42, so create falls back to the generic board with its
    // three blocks.
    std::unique_ptr<SimulatedBoard> board(SimulatedBoardFactory::create(DeviceIndex(0x42, 1)));
    const SdbData sdb = board->sdb();
    QCOMPARE(sdb.devices.size(), 3);
    QList<quint32> ids;
    for (const SdbDevice &device : sdb.devices) {
        ids << device.product.deviceId;
        QVERIFY(device.addrLast > device.addrFirst);
        // Block addresses must be even, or halving them to get a register number would lose a bit.
        QCOMPARE(device.addrFirst % 2, 0ull);
    }
    QCOMPARE(ids, (QList<quint32>{QemSdbIds::TrigCtrlStat, QemSdbIds::WaveBlc, QemSdbIds::Ad5328}));

    bool madeByFactory = false;
    // A registered maker takes precedence over the generic board. It returns a bare board, so the
    // empty block list below also shows that no framework blocks were added to it.
    SimulatedBoardFactory::registerKind(0x43, [&madeByFactory](const DeviceIndex &index) {
        madeByFactory = true;
        return new SimulatedBoard(index);
    });
    std::unique_ptr<SimulatedBoard> family(SimulatedBoardFactory::create(DeviceIndex(0x43, 1)));
    QVERIFY(madeByFactory);
    QVERIFY(family->sdb().devices.isEmpty());
}

QTEST_GUILESS_MAIN(tst_SimulatedBoard)
#include "tst_SimulatedBoard.moc"
