/*
 * Tests the board base class from address to configuration write: connecting, creating modules,
 * polling status, losing the board and coming back. A device gets its address and its
 * configuration entry in either order; work is then deferred to the event loop, which is why tests
 * wait on signals or counters instead of looking straight after a call. The central state is the
 * configuration cache with its key and valid flag, which decides whether a write sends nothing,
 * the changed blocks or everything. Simulated boards live in a shared registry that cleanup()
 * empties.
 */
#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/AdcSpiBaseModule.h>
#include <qem-daq/device/modules/LegacyDeviceModule.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include "MessageCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// A board object that records the framework's calls in order, and whose write can be made to fail
// after the framework's own write went through.
class RecordingDevice : public ModularVuskDevice
{
public:
    explicit RecordingDevice(const DeviceIndex &index) : ModularVuskDevice(index, status)
    {
        // Lets connectCompletesLaterAndInOrder() recognise the board in the status that the signal
        // carries.
        status.index = index;
        // Short intervals, so that status, loss and reconnection turn up quickly. Tests that count
        // bus traffic raise the poll interval.
        setStatusPollInterval(5);
        setReconnectInterval(5);
        // The signals are logged into the same list as the overrides, which makes their relative
        // order testable.
        connect(this, &QtVuskDevice::deviceConnected, this, [this] { calls << QStringLiteral("deviceConnected"); });
        connect(this, &QtVuskDevice::deviceDisconnected, this, [this] { calls << QStringLiteral("deviceDisconnected"); });
    }

    ModularDeviceStatus status;
    QStringList calls;
    // Makes the override return false although the base write succeeded, as a derived board with
    // blocks of its own might.
    bool failOverride = false;
    int writes = 0;
    // What the cache looked like while the override ran.
    bool cacheValidDuringWrite = true;
    bool cacheDefaultDuringWrite = false;

    bool writeConfig() override
    {
        calls << QStringLiteral("writeConfig");
        ++writes;
        // True if either the flag or the key still claims a written configuration. Sampled before
        // the base is called, so it shows the state in which the write began.
        cacheValidDuringWrite = configCacheValid || configCacheKey.has_value();
        cacheDefaultDuringWrite = configCache == ModularDeviceConfig();
        const bool ok = ModularVuskDevice::writeConfig();
        return ok && !failOverride;
    }
    // Repeated polls are recorded once until another call comes between. Otherwise their varying
    // number would make comparisons of the list depend on timing.
    bool readStatus() override
    {
        if (calls.isEmpty() || calls.last() != QLatin1String("readStatus"))
            calls << QStringLiteral("readStatus");
        return ModularVuskDevice::readStatus();
    }
    void createModules() override
    {
        calls << QStringLiteral("createModules");
        ModularVuskDevice::createModules();
    }
    void initModules() override
    {
        calls << QStringLiteral("initModules");
        ModularVuskDevice::initModules();
    }
    void on_deviceConnected() override
    {
        calls << QStringLiteral("on_deviceConnected");
        ModularVuskDevice::on_deviceConnected();
    }
    void on_deviceDisconnected() override
    {
        calls << QStringLiteral("on_deviceDisconnected");
        ModularVuskDevice::on_deviceDisconnected();
    }

    using ModularVuskDevice::createSingleModule;
};

// Builds a board that lists no baseline-correction block, yet asks for that module.
class MissingModuleDevice : public ModularVuskDevice
{
public:
    explicit MissingModuleDevice(const DeviceIndex &index) : ModularVuskDevice(index, status) {}
    ModularDeviceStatus status;
    QSharedPointer<WaveBlcModule> waveBlc;

    void createModules() override
    {
        ModularVuskDevice::createModules();
        // Asks for the module without looking whether the board has the block. The result is a
        // module object with no bus record, whose operations have to fail.
        waveBlc = createSingleModule<WaveBlcModule>();
    }
};

// ADC module whose calibration outcome the test chooses through succeed. It touches no registers,
// so it can be used on a generic board.
class FakeAdc : public AdcSpiBaseModule
{
public:
    using AdcSpiBaseModule::AdcSpiBaseModule;
    bool succeed = true;
    bool lastHardMode = false;
    bool init() override { return true; }
    bool writeTestPattern(quint16) override { return true; }
    bool writeTestPatternEnable(bool) override { return true; }
    bool calibrateSerDes(bool hardMode, QString *report) override
    {
        lastHardMode = hardMode;
        *report = QStringLiteral("lane 0: delay 12\n");
        return succeed;
    }
};

// An entry with one recognisable value in each of three blocks: the trigger mask, DAC code 2020 on
// chip 0 output 3, and a baseline offset of 12. The register helpers below find these values on
// the simulated board.
ModularDeviceConfig makeEntry(const DeviceIndex &index, quint64 mask = ~quint64(0))
{
    ModularDeviceConfig entry;
    entry.index = index;
    entry.enabled = true;
    entry.trigCtrlStatConfig.chTrigEnMask = mask;
    Ad5328Config dac;
    dac.chips[0].codes[3] = 2020;
    entry.ad5328Configs.insert(0, dac);
    entry.waveBlcConfig.common.baselineOffset = 12;
    return entry;
}

// Block addresses are halved to count in 16-bit registers. The mask has 64 bits, and the tests
// keep to values such as 0xF0 that fit into the one register compared.
quint16 trigMaskReg()
{
    return quint16(SimulatedBoardFactory::GenericTrigCtrlStatAddr / 2 + TrigCtrlStatModule::REG_CH_TRIG_EN_MASK);
}
quint16 waveBlcCommonOffsetReg()
{
    // Word 7 of the common record is the baseline offset.
    return quint16(SimulatedBoardFactory::GenericWaveBlcAddr / 2 + WaveBlcModule::REG_COMMON + 7);
}
// Skips whole chip records first, then goes to the output within the record. For chip 1 and output
// 7 that is one CHIP_RECORD_WORDS plus CHIP_CODES plus 7.
quint16 dacCodeReg(int chip, int output)
{
    return quint16(SimulatedBoardFactory::GenericAd5328Addr / 2 + Ad5328Module::REG_CHIPS
                   + chip * Ad5328Module::CHIP_RECORD_WORDS + Ad5328Module::CHIP_CODES + output);
}

// Counts write operations in the journal, however many registers one carries, and ignores reads.
int writeBatches(const SimulatedBoard &board)
{
    int count = 0;
    for (const SimulatedBoard::JournalEntry &entry : board.journal())
        if (entry.kind == SimulatedBoard::OpKind::Write)
            ++count;
    return count;
}

} // namespace

class tst_ModularVuskDevice : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void connectCompletesLaterAndInOrder();
    void otherIndexesAreIgnored();
    void noWriteWithoutHeldEntry();
    void cacheTakesConfigOnlyAfterWholeOverride();
    void injectedWriteFailureForcesFullRewrite();
    void unchangedEntryWritesNothing();
    void changedBlockAloneIsWritten();
    void syncsAreCoalesced();
    void lostBoardReportsOnceAndReconnects();
    void disconnectDeviceStopsEverything();
    void sameAddressKeepsConnectionNewAddressReconnects();
    void missingModuleFailsWithoutBus();
    void firstModuleHasSmallestKey();
    void constructorModulesSurviveReconnection();
    void dropConfigCacheResetsCacheAndKey();
    void softRunAndPreRunActions();
    void serDesCalibrationWithoutAdcFails();
    void serDesCalibrationReportsKeyAndWritesReport();

private:
    // The registry holds the board until cleanup(), so the returned pointer is good for the length
    // of the test.
    SimulatedBoard *addBoard(const DeviceIndex &index)
    {
        SimulatedBoard *board = SimulatedBoardFactory::createGeneric(index);
        SimulatedBoardRegistry::instance().add(board);
        return board;
    }
    // Uses the device's own index and returns once it is connected. A failing QVERIFY leaves just
    // this helper: the test is marked as failed but its body carries on.
    static void connectBoard(ModularVuskDevice &device)
    {
        QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
        device.setHostAddress(device.getDeviceIndex(), Loopback, 0);
        QVERIFY(connected.wait(2000));
    }
};

// Devices are local to the tests and therefore already destroyed when this runs.
void tst_ModularVuskDevice::cleanup()
{
    SimulatedBoardRegistry::instance().clear();
}

void tst_ModularVuskDevice::connectCompletesLaterAndInOrder()
{
    const DeviceIndex index(0xD8, 0x101);
    addBoard(index);
    RecordingDevice device(index);
    // Delivered before there is a connection: the entry is held, and the write follows by itself
    // after connecting.
    device.setDeviceConfig(index, 4, makeEntry(index));
    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    QSignalSpy status(&device, &QtVuskDevice::statusUpdated);

    device.setHostAddress(index, Loopback, 0);
    // Setting the address merely schedules the connection. A caller can still attach to signals
    // afterwards without missing anything.
    QVERIFY(!device.isConnected());
    QVERIFY(device.calls.isEmpty());
    QCOMPARE(connected.count(), 0);

    QVERIFY(connected.wait(2000));
    QCOMPARE(connected.first().first().value<DeviceIndex>(), index);
    QVERIFY(status.wait(2000));
    // Modules must exist and be initialised before anyone hears of the connection, and the
    // configuration goes out before the first status is read.
    QCOMPARE(device.calls.mid(0, 6), (QStringList{"createModules", "initModules", "on_deviceConnected",
                                                 "deviceConnected", "writeConfig", "readStatus"}));
    QVERIFY(status.last().first().value<ModularDeviceStatus>().connected);
    QCOMPARE(status.last().first().value<ModularDeviceStatus>().index, index);
    QVERIFY(device.configCacheValid);
    QCOMPARE(device.configCacheKey, std::optional<ConfigKey>(4));
}

// Announcements and entries reach devices they are not meant for, so a device has to compare the
// full index, kind and serial, and ignore the rest.
void tst_ModularVuskDevice::otherIndexesAreIgnored()
{
    const DeviceIndex index(0xD8, 0x102);
    const DeviceIndex other(0xD8, 0x103);
    addBoard(index);
    addBoard(other);
    RecordingDevice device(index);

    device.setDeviceConfig(other, 3, makeEntry(other));
    // -1 is the key of a device that holds no entry.
    QCOMPARE(device.configKey, -1);
    device.setDeviceConfig(DeviceIndex(0xD9, 0x102), 3, makeEntry(index)); // same serial, other kind
    QCOMPARE(device.configKey, -1);

    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    // A board does exist under this index, but it is not this device's, so connecting to it would
    // be wrong.
    device.setHostAddress(other, Loopback, 0);
    device.setHostAddress(index, QHostAddress(QStringLiteral("10.1.2.3")), 0); // no board there
    QVERIFY(!connected.wait(100));
    QVERIFY(device.calls.isEmpty());
}

void tst_ModularVuskDevice::noWriteWithoutHeldEntry()
{
    const DeviceIndex index(0xD8, 0x104);
    addBoard(index);
    RecordingDevice device(index);
    QSignalSpy status(&device, &QtVuskDevice::statusUpdated);
    device.setHostAddress(index, Loopback, 0);
    // A status shows that the device is connected and had its turn to write, which makes the
    // missing writeConfig meaningful.
    QVERIFY(status.wait(2000));
    QVERIFY(!device.calls.contains(QStringLiteral("writeConfig")));

    // An entry delivered under key -1 (a dispatcher that has nothing yet) is held but not written.
    device.setDeviceConfig(index, -1, makeEntry(index));
    QVERIFY(status.wait(2000));
    QCOMPARE(device.writes, 0);

    // The same content under a real key is what releases the write.
    device.setDeviceConfig(index, 1, makeEntry(index));
    QTRY_COMPARE(device.writes, 1);
}

// The cache states what the board is known to hold, so it is emptied before a write and filled
// after the outermost override has succeeded. If the base filled it by itself, a failure in a
// derived class would go unnoticed and the next write would skip blocks.
void tst_ModularVuskDevice::cacheTakesConfigOnlyAfterWholeOverride()
{
    const DeviceIndex index(0xD8, 0x105);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    connectBoard(device);
    // Created before the entry is delivered, so that it catches the messages of both writes.
    MessageCapture log;

    device.failOverride = true; // the framework's write succeeds, the override reports failure
    device.setDeviceConfig(index, 7, makeEntry(index, 0xF0));
    QTRY_COMPARE(device.writes, 1);
    // The framework's part alone must not announce success, because the override can still fail
    // afterwards.
    QVERIFY(!log.contains(QStringLiteral("Configuration 7 written")));
    QVERIFY(!device.cacheValidDuringWrite);
    QVERIFY(device.cacheDefaultDuringWrite);
    QCOMPARE(board->reg(trigMaskReg()), quint16(0xF0)); // it reached the board ...
    QVERIFY(!device.configCacheValid);                  // ... but the cache did not take it
    QVERIFY(!device.configCacheKey);
    QVERIFY(device.configCache == ModularDeviceConfig());
    // The held entry keeps its key, although the board is not known to have it.
    QCOMPARE(device.configKey, 7);

    device.failOverride = false;
    device.setDeviceConfig(index, 8, makeEntry(index, 0xF1));
    QTRY_COMPARE(device.writes, 2);
    QVERIFY(!device.cacheValidDuringWrite); // still invalid while the override runs
    QVERIFY(device.configCacheValid);
    QCOMPARE(device.configCacheKey, std::optional<ConfigKey>(8));
    // After success the cache equals the held entry, which is the basis for leaving out unchanged
    // blocks next time.
    QVERIFY(device.configCache == device.config);
    QCOMPARE(device.configCache.trigCtrlStatConfig.chTrigEnMask, quint64(0xF1));
    // Only the complete write is reported as what the board holds.
    QCOMPARE(log.count(QStringLiteral("[%1] Configuration 8 written").arg(device.getIdent())), 1);
}

// After a partial write nobody knows which blocks took effect, so comparing with the cache would
// be misleading. The failure drops the cache, and the next write sends everything.
void tst_ModularVuskDevice::injectedWriteFailureForcesFullRewrite()
{
    const DeviceIndex index(0xD8, 0x106);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    // Keeps status polls from adding to the journal or meeting the injected fault.
    device.setStatusPollInterval(100000);
    connectBoard(device);

    device.setDeviceConfig(index, 1, makeEntry(index, 0x1));
    QTRY_COMPARE(device.writes, 1);
    QVERIFY(device.configCacheValid);

    // The baseline-correction block fails on the board: the write fails and the cache goes.
    board->failAddress(waveBlcCommonOffsetReg());
    ModularDeviceConfig second = makeEntry(index, 0x2);
    second.waveBlcConfig.common.baselineOffset = 99;
    device.setDeviceConfig(index, 2, second);
    QTRY_COMPARE(device.writes, 2);
    QVERIFY(!device.configCacheValid);
    QVERIFY(!device.configCacheKey);

    // The next commit changes only the trigger mask, yet every block is written again.
    board->clearFaults();
    // The journal now covers the third write alone.
    board->clearJournal();
    // Copied from the second entry, so the offset 99 is unchanged as far as the held entry goes,
    // yet it failed to reach the board.
    ModularDeviceConfig third = second;
    third.trigCtrlStatConfig.chTrigEnMask = 0x3;
    device.setDeviceConfig(index, 3, third);
    QTRY_COMPARE(device.writes, 3);
    QVERIFY(device.configCacheValid);
    QCOMPARE(board->writesTo(trigMaskReg()), QVector<quint16>{0x3});
    QCOMPARE(board->writesTo(waveBlcCommonOffsetReg()), QVector<quint16>{99});
    // The DAC code has been 2020 since the first entry. Its single new write shows that even
    // blocks written successfully before are sent again.
    QCOMPARE(board->writesTo(dacCodeReg(0, 3)), QVector<quint16>{2020});
}

void tst_ModularVuskDevice::unchangedEntryWritesNothing()
{
    const DeviceIndex index(0xD8, 0x107);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    device.setStatusPollInterval(100000);
    connectBoard(device);
    device.setDeviceConfig(index, 1, makeEntry(index));
    QTRY_COMPARE(device.writes, 1);

    board->clearJournal();
    device.setDeviceConfig(index, 2, makeEntry(index));
    // Gives a write that was wrongly queued the chance to run before the counts are checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(device.writes, 1);
    QCOMPARE(writeBatches(*board), 0);
    QCOMPARE(device.configKey, 2); // the board holds the newer key of the same entry

    // A sync with a valid cache and nothing changed calls the write but sends nothing.
    device.syncConfigDeferred();
    QTRY_COMPARE(device.writes, 2);
    // The override ran a second time, but the comparison with the cache left nothing to send.
    QCOMPARE(writeBatches(*board), 0);
}

// Counterpart to the full rewrite: with a valid cache, a change in the DAC block must leave the
// registers of the other two blocks untouched.
void tst_ModularVuskDevice::changedBlockAloneIsWritten()
{
    const DeviceIndex index(0xD8, 0x108);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    device.setStatusPollInterval(100000);
    connectBoard(device);
    device.setDeviceConfig(index, 1, makeEntry(index));
    QTRY_COMPARE(device.writes, 1);

    board->clearJournal();
    ModularDeviceConfig entry = makeEntry(index);
    // Chip 1 is absent from the entry written before, so the change also covers a chip that is
    // configured for the first time.
    entry.ad5328Configs[0].chips[1].codes[7] = 100;
    device.setDeviceConfig(index, 2, entry);
    QTRY_COMPARE(device.writes, 2);
    QCOMPARE(board->writesTo(dacCodeReg(1, 7)), QVector<quint16>{100});
    QVERIFY(board->writesTo(trigMaskReg()).isEmpty());
    QVERIFY(board->writesTo(waveBlcCommonOffsetReg()).isEmpty());
}

// Two entries and an explicit sync come before the event loop runs. They share one deferred write,
// which takes the entry held at that moment, so mask 1 is never written.
void tst_ModularVuskDevice::syncsAreCoalesced()
{
    const DeviceIndex index(0xD8, 0x109);
    addBoard(index);
    RecordingDevice device(index);
    connectBoard(device);
    device.setDeviceConfig(index, 1, makeEntry(index, 1));
    device.setDeviceConfig(index, 2, makeEntry(index, 2));
    device.syncConfigDeferred();
    QCOMPARE(device.writes, 0); // nothing inside the calls
    QTRY_COMPARE(device.writes, 1);
    // A second write still waiting in the queue would run here and raise the count.
    QCoreApplication::processEvents();
    QCOMPARE(device.writes, 1);
    QCOMPARE(device.configCache.trigCtrlStatConfig.chTrigEnMask, quint64(2));
    QCOMPARE(device.configCacheKey, std::optional<ConfigKey>(2));
}

void tst_ModularVuskDevice::lostBoardReportsOnceAndReconnects()
{
    const DeviceIndex index(0xD8, 0x10A);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    device.setDeviceConfig(index, 1, makeEntry(index));
    connectBoard(device);
    // Waits for the first complete write, so that losing the board has a valid cache to
    // invalidate.
    QTRY_VERIFY(device.configCacheValid);

    // Attached after the first connection, so the counts below start with the loss.
    QSignalSpy status(&device, &QtVuskDevice::statusUpdated);
    QSignalSpy disconnected(&device, &QtVuskDevice::deviceDisconnected);
    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    board->setOnline(false);
    QVERIFY(disconnected.wait(2000));
    QVERIFY(!device.isConnected());
    QVERIFY(device.calls.contains(QStringLiteral("on_deviceDisconnected")));
    // What the board holds after its absence is unknown, so the cache can't be kept across a lost
    // connection.
    QVERIFY(!device.configCacheValid);

    // Polls stop: while the board is away exactly one status says it is gone.
    QVERIFY(!connected.wait(100));
    int lost = 0;
    for (const QList<QVariant> &args : qAsConst(status))
        if (!args.first().value<ModularDeviceStatus>().connected)
            ++lost;
    QCOMPARE(lost, 1);
    QVERIFY(!status.last().first().value<ModularDeviceStatus>().connected);
    QCOMPARE(disconnected.count(), 1);

    // The log starts afresh, so its first entries show how the reconnection proceeds.
    device.calls.clear();
    board->setOnline(true);
    QVERIFY(connected.wait(2000));
    QTRY_VERIFY(device.calls.contains(QStringLiteral("writeConfig"))); // the held entry is written again
    // The modules are built anew in the same order as at the first connection.
    QCOMPARE(device.calls.mid(0, 3), (QStringList{"createModules", "initModules", "on_deviceConnected"}));
    QTRY_VERIFY(device.configCacheValid);
}

// A requested disconnection differs from a lost board in that the device must not come back on its
// own, although the simulated board stays online.
void tst_ModularVuskDevice::disconnectDeviceStopsEverything()
{
    const DeviceIndex index(0xD8, 0x10B);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    connectBoard(device);
    QSignalSpy disconnected(&device, &QtVuskDevice::deviceDisconnected);
    device.disconnectDevice();
    // The signal is sent within the call, as no events have been processed since.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!device.isConnected());
    board->clearJournal();
    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    QVERIFY(!connected.wait(100));
    QVERIFY(board->journal().isEmpty()); // no polls, no reconnection
}

void tst_ModularVuskDevice::sameAddressKeepsConnectionNewAddressReconnects()
{
    const DeviceIndex index(0xD8, 0x112);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    device.setStatusPollInterval(100000);
    connectBoard(device);
    QCOMPARE(device.getFirmwareVersionStr(), QStringLiteral("1.0 simulated"));
    QCOMPARE(device.getIdent(), index.toString());

    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    QSignalSpy disconnected(&device, &QtVuskDevice::deviceDisconnected);
    board->clearJournal();
    // The last argument differs from the one used to connect. With index and address unchanged
    // that is no reason to disturb a working connection.
    device.setHostAddress(index, Loopback, 30); // repeated announcement
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(connected.count() + disconnected.count(), 0);
    QVERIFY(board->journal().isEmpty());

    device.setHostAddress(index, QHostAddress(QStringLiteral("127.0.0.2")), 0);
    // The old connection is given up inside the call, while the new one is made later from the
    // event loop.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(connected.wait(2000));
    QCOMPARE(device.getHostAddress(), QHostAddress(QStringLiteral("127.0.0.2")));
}

void tst_ModularVuskDevice::missingModuleFailsWithoutBus()
{
    const DeviceIndex index(0xD8, 0x10C);
    auto *board = new SimulatedBoard(index);
    // The trigger control block is the only one this board lists, so the baseline module requested
    // by the device has nothing to refer to.
    board->addTrigCtrlStatBlock(0x1000);
    SimulatedBoardRegistry::instance().add(board);
    MissingModuleDevice device(index);
    device.setStatusPollInterval(100000);
    connectBoard(device);

    QVERIFY(device.waveBlc);
    QVERIFY(!device.waveBlc->getBus().hasSdbRecord());
    QVERIFY(!device.waveBlc->isBusAccessible());
    // The module is registered all the same, so code that looks it up gets an object and has to
    // deal with failing calls.
    QCOMPARE(device.getFirstModule<WaveBlcModule>(), device.waveBlc);
    QVERIFY(!device.getFirstModule<Ad5328Module>()); // the base made none: the board lists none

    board->clearJournal();
    MultichannelBaselineStats stats;
    // Reading, configuring and raw register access all have to give up by themselves. The empty
    // journal below proves that they did so before using the bus.
    QVERIFY(!device.waveBlc->readBaseline(&stats, 10));
    QVERIFY(!device.waveBlc->writeConfig(WaveBlcConfig()));
    QVERIFY(!device.waveBlc->readStatus());
    QVERIFY(!device.waveBlc->regWrite16(0, 1));
    QVERIFY(board->journal().isEmpty());
}

// No board is needed, since modules can be inserted into an unconnected device. The larger key
// goes in first, so insertion order and key order disagree and the result shows which one counts.
void tst_ModularVuskDevice::firstModuleHasSmallestKey()
{
    RecordingDevice device(DeviceIndex(0xD8, 0x10D));
    QVERIFY(!device.getFirstModule<LegacyDeviceModule>());
    auto three = QSharedPointer<LegacyDeviceModule>::create(VuskBusInterface(&device));
    auto one = QSharedPointer<LegacyDeviceModule>::create(VuskBusInterface(&device));
    QCOMPARE(device.insertModuleImpl(three, 3), 3);
    QCOMPARE(device.insertModuleImpl(one, 1), 1);
    QCOMPARE(device.getFirstModule<LegacyDeviceModule>(), one);
    QCOMPARE(device.getModules<LegacyDeviceModule>().keys(), (QList<int>{1, 3}));
    QVERIFY(!device.getFirstModule<Ad5328Module>());
    // Keys 1 and 3 are taken. The gap at 2 is not filled: counting goes on after the largest key.
    // The same object may also stand under two keys.
    QCOMPARE(device.insertModuleImpl(one), 4); // the next free key
}

// Modules a device inserts by itself must stay the same objects over a reconnection, because the
// device keeps pointers to them. Those made from the board's block list are replaced each time.
void tst_ModularVuskDevice::constructorModulesSurviveReconnection()
{
    const DeviceIndex index(0xD8, 0x10E);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    auto legacy = QSharedPointer<LegacyDeviceModule>::create(VuskBusInterface(&device));
    device.insertModuleImpl(legacy);
    QVERIFY(!legacy->regWrite16(0x40, 1)); // not connected yet
    connectBoard(device);
    QCOMPARE(device.getModules<TrigCtrlStatModule>().size(), 1);
    QVERIFY(legacy->regWrite16(0x40, 0x8000));
    QCOMPARE(board->reg(0x40), quint16(0x8000));

    QSignalSpy connected(&device, &QtVuskDevice::deviceConnected);
    // The board drops out and returns before the test waits. The device still has to treat this as
    // a loss and connect anew.
    board->setOnline(false);
    board->setOnline(true);
    QVERIFY(connected.wait(2000));
    QCOMPARE(device.getFirstModule<LegacyDeviceModule>(), legacy);
    QCOMPARE(device.getModules<TrigCtrlStatModule>().size(), 1); // replaced, not added
    // A count of 2 here would mean that the old modules had been left in place beside the new
    // ones.
    QCOMPARE(device.getModules<Ad5328Module>().size(), 1);
}

// Sets the cache fields by hand and needs no board. Contents, key and flag have to go together,
// because a leftover key would claim that the entry is on the board.
void tst_ModularVuskDevice::dropConfigCacheResetsCacheAndKey()
{
    RecordingDevice device(DeviceIndex(0xD8, 0x10F));
    device.configCache = makeEntry(DeviceIndex(0xD8, 0x10F));
    device.configCache.auxText = QStringLiteral("written");
    device.configCacheKey = 7;
    device.configCacheValid = true;
    device.configKey = 7;
    device.dropConfigCache();
    QVERIFY(device.configCache == ModularDeviceConfig());
    QVERIFY(!device.configCacheKey.has_value());
    QVERIFY(!device.configCacheValid);
    QCOMPARE(device.configKey, 7); // the held entry's key is not the cache's
}

void tst_ModularVuskDevice::softRunAndPreRunActions()
{
    const DeviceIndex index(0xD8, 0x110);
    SimulatedBoard *board = addBoard(index);
    RecordingDevice device(index);
    QVERIFY(!device.writeSoftRun(true)); // not connected
    connectBoard(device);
    QVERIFY(device.writeSoftRun(true));
    QVERIFY(board->softRun());
    QVERIFY(device.writeSoftRun(false));
    QVERIFY(!board->softRun());

    // The argument is a variant: a number presets the event counter before the run, and an invalid
    // variant leaves it alone.
    device.preRunActions(QVariant(1000u));
    QCOMPARE(board->eventCounter(), quint32(1000));
    device.preRunActions(QVariant()); // no number: nothing preset
    QCOMPARE(board->eventCounter(), quint32(1000));
    device.evNumRequest(3);
    // The answer is filled in by the time evNumRequest() returns, so no waiting is needed.
    QVERIFY(device.status.evNumStatus);
    QCOMPARE(device.status.evNumStatus->evNum, quint64(1000));

    const QMap<QString, double> temps = device.readTemp();
    QCOMPARE(temps.value(QStringLiteral("fpga")), 41.5);
    QCOMPARE(temps.value(QStringLiteral("board")), 33.0);
    // One failed operation empties the whole map, so a caller never takes a partial reading for a
    // complete one.
    board->failNextOps(1);
    QVERIFY(device.readTemp().isEmpty());
}

// The finished signal comes in these cases too, with -1 in place of the requested key, so whoever
// waits for the calibration is not left hanging. The first call fails without a connection, the
// second for want of an ADC module.
void tst_ModularVuskDevice::serDesCalibrationWithoutAdcFails()
{
    const DeviceIndex index(0xD8, 0x111);
    addBoard(index);
    RecordingDevice device(index);
    QSignalSpy finished(&device, &ModularVuskDevice::calibrateFinished);
    device.startAdcSrdDesCalibration(5, false, QString());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.last().at(0).value<DeviceIndex>(), index);
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), -1);
    connectBoard(device);
    device.startAdcSrdDesCalibration(6, true, QString());
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), -1); // no ADC module on this board
}


void tst_ModularVuskDevice::serDesCalibrationReportsKeyAndWritesReport()
{
    const DeviceIndex index(0xB6, 0xAB);
    addBoard(index);
    RecordingDevice device(index);
    auto adc = QSharedPointer<FakeAdc>::create(VuskBusInterface(&device));
    // Inserted before connecting, so it is one of the modules that stay when the board's own are
    // created.
    device.insertModuleImpl(adc);
    connectBoard(device);
    QCOMPARE(device.getAdcSpiModule(), adc);

    QTemporaryDir dir;
    QSignalSpy finished(&device, &ModularVuskDevice::calibrateFinished);
    QSignalSpy results(&device, &ModularVuskDevice::adcSerDesCalibrated);
    device.startAdcSrdDesCalibration(6, true, dir.path());
    // On success the requested key comes back, which tells the listener which configuration the
    // calibration belongs to.
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), 6);
    // What the calibration left reaches whoever shows it: result, delays, report file.
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.last().at(0).value<DeviceIndex>(), index);
    QCOMPARE(results.last().at(1).toBool(), true);
    QCOMPARE(results.last().at(2).toString(), QStringLiteral("lane 0: delay 12\n"));
    // The name is built from kind and serial in lower-case hex: 0xB6 and 0xAB give
    // serdes-b6-ab.txt.
    QCOMPARE(results.last().at(3).toString(), dir.filePath(QStringLiteral("serdes-b6-ab.txt")));
    QVERIFY(adc->lastHardMode);
    QFile report(dir.filePath(QStringLiteral("serdes-b6-ab.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll(), QByteArray("lane 0: delay 12\n"));

    adc->succeed = false;
    // A failed calibration still sends both signals, now with key -1 and result false. With no
    // directory given, the report path is empty.
    device.startAdcSrdDesCalibration(7, false, QString());
    QCOMPARE(finished.last().at(1).value<ConfigKey>(), -1);
    QCOMPARE(results.last().at(1).toBool(), false);
    QVERIFY(results.last().at(3).toString().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ModularVuskDevice)
#include "tst_ModularVuskDevice.moc"
