/*
 * Simulates a board in memory: register batches, memory reads and self-description reads pass
 * through a check for online state and injected faults, act on the stored state and end in a
 * journal. Register hooks give the plain register file its behaviour, such as starting the soft
 * run or returning a fresh baseline sample. While the soft run is on, a timer builds event frames
 * and emits them as one byte block. One recursive mutex guards the shared state; it must be
 * recursive because hooks run while execute() holds it and call methods that lock again.
 */
#include "SimulatedBoard.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>
#include <qem-daq/device/StreamFormat.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>

#include <QDateTime>
#include <QMutexLocker>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int DefaultStreamIntervalMs = 100;
// Limits one block read to 16777216 words, which is 64 MiB of result; memRead() refuses more
// before it allocates anything.
constexpr quint32 MaxMemReadWords = 1u << 24;

} // namespace

// The random generator is seeded from the index, so a board with the same serial and device id
// repeats the same random sequence. The seed is cut to 32 bits, so only the low 8 bits of the
// device id take part: id 0x1234 contributes 0x34000000.
SimulatedBoard::SimulatedBoard(const DeviceIndex &index, QObject *parent)
    : QObject(parent), m_index(index), m_startMs(QDateTime::currentMSecsSinceEpoch()),
      m_random(quint32(index.serial ^ (quint64(index.deviceId) << 24)))
{
    m_regs.insert(SystemRegisters::REG_SYS_ID, SystemRegisters::SYS_ID);
    setTemperatures(41.5, 33.0);

    m_sdb.sdbVersion = 1;
    m_sdb.busType = 1;
    m_sdb.product.vendorId = 0x51B0;
    m_sdb.product.deviceId = index.deviceId;
    m_sdb.product.name = index.getDeviceIdName();
    m_sdb.product.version = QStringLiteral("1.0");
    m_sdb.gitHash = QStringLiteral("simulated");
    m_sdb.versionMajor = 1;
    m_sdb.versionMinor = 0;

    m_streamTimer.setInterval(DefaultStreamIntervalMs);
    connect(&m_streamTimer, &QTimer::timeout, this, &SimulatedBoard::emitStreamBlock);
}

SimulatedBoard::~SimulatedBoard() = default;

QString SimulatedBoard::systemName() const
{
    return m_index.toString();
}

QString SimulatedBoard::firmwareVersion() const
{
    QMutexLocker lock(&m_mutex);
    return QStringLiteral("%1.%2 %3").arg(m_sdb.versionMajor).arg(m_sdb.versionMinor).arg(m_sdb.gitHash);
}

bool SimulatedBoard::isOnline() const
{
    QMutexLocker lock(&m_mutex);
    return m_online;
}

// Emits only on a real change, and after its own lock is released. Going offline does not end the
// soft run: the timer goes on ticking and emitStreamBlock() skips its blocks until the board is
// online again.
void SimulatedBoard::setOnline(bool online)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_online == online)
            return;
        m_online = online;
    }
    emit onlineChanged(m_index, online);
}

// Returns the stored value and does not call a read hook, so for a hooked address it can differ
// from what execute() reads.
quint16 SimulatedBoard::reg(quint16 addr) const
{
    QMutexLocker lock(&m_mutex);
    return m_regs.value(addr, 0);
}

// Direct access to the register file: no write hook runs, nothing is journaled, and neither
// injected faults nor the offline state matter. Hooks and block setup rely on this.
void SimulatedBoard::setReg(quint16 addr, quint16 value)
{
    QMutexLocker lock(&m_mutex);
    m_regs.insert(addr, value);
}

QVector<quint16> SimulatedBoard::regs(quint16 first, int count) const
{
    QVector<quint16> values(qMax(0, count));
    QMutexLocker lock(&m_mutex);
    // The address wraps at 16 bits: first 0xFFFE with count 4 reads 0xFFFE, 0xFFFF, 0 and 1. A
    // negative count gives an empty vector.
    for (int i = 0; i < values.size(); ++i)
        values[i] = m_regs.value(quint16(first + i), 0);
    return values;
}

void SimulatedBoard::setRegs(quint16 first, const QVector<quint16> &values)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < values.size(); ++i)
        m_regs.insert(quint16(first + i), values[i]);
}

// A later hook for the same address replaces the earlier one. Hooks run inside execute() with the
// lock held, through an iterator into the hook table, so a hook must not register further hooks of
// its kind. Whatever it captures must live as long as it stays registered.
void SimulatedBoard::setReadHook(quint16 addr, std::function<quint16()> hook)
{
    QMutexLocker lock(&m_mutex);
    m_readHooks.insert(addr, std::move(hook));
}

void SimulatedBoard::setWriteHook(quint16 addr, std::function<void(quint16)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_writeHooks.insert(addr, std::move(hook));
}

// Splits the address into page and offset: 0x12345 lies in page 0x12 at offset 0x345. The caller
// must hold the lock, and may step from the returned pointer only to the end of that page, since
// the next page is a separate vector.
quint32 *SimulatedBoard::memWord(quint32 addr, bool create)
{
    const quint32 page = addr >> MemPageBits;
    auto found = m_memPages.find(page);
    if (found == m_memPages.end()) {
        if (!create)
            return nullptr;
        found = m_memPages.insert(page, QVector<quint32>(int(MemPageWords), 0));
    }
    return found->data() + (addr & (MemPageWords - 1));
}

// Lookup for reads: it does not create a page, so reading unwritten memory costs no storage.
// Callers treat nullptr as a page full of zeros.
const quint32 *SimulatedBoard::memWord(quint32 addr) const
{
    const auto found = m_memPages.constFind(addr >> MemPageBits);
    return found == m_memPages.constEnd() ? nullptr : found->constData() + (addr & (MemPageWords - 1));
}

quint32 SimulatedBoard::mem(quint32 addr) const
{
    QMutexLocker lock(&m_mutex);
    const quint32 *word = memWord(addr);
    return word ? *word : 0;
}

void SimulatedBoard::setMem(quint32 addr, quint32 value)
{
    QMutexLocker lock(&m_mutex);
    *memWord(addr, true) = value;
}

void SimulatedBoard::setMemBlock(quint32 addr, const QVector<quint32> &words)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < words.size();) {
        const quint32 at = addr + quint32(i); // wraps at the end of the address space, as the words do
        // Longest stretch that stays within one page. Five words at 0xFFE are copied as two up to
        // the page end, then three from 0x1000.
        const int run = int(qMin<quint32>(quint32(words.size() - i), MemPageWords - (at & (MemPageWords - 1))));
        std::copy_n(words.constData() + i, run, memWord(at, true));
        i += run;
    }
}

// Splits the block at page borders as setMemBlock() does. The whole block is added under one lock,
// so a concurrent memRead() sees all of it or none. A word that overflows wraps to 0.
void SimulatedBoard::addMemBlock(quint32 addr, const QVector<quint32> &counts)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < counts.size();) {
        const quint32 at = addr + quint32(i);
        const int run = int(qMin<quint32>(quint32(counts.size() - i), MemPageWords - (at & (MemPageWords - 1))));
        quint32 *words = memWord(at, true);
        for (int k = 0; k < run; ++k)
            words[k] += counts[i + k];
        i += run;
    }
}

SdbData SimulatedBoard::sdb() const
{
    QMutexLocker lock(&m_mutex);
    return m_sdb;
}

// The range is in bytes and byteLast is inclusive, hence the "- 1" in the block functions. Nothing
// checks for overlap or repeats: a block added twice is listed twice.
void SimulatedBoard::addSdbDevice(QEM_SDB_ID id, quint64 byteFirst, quint64 byteLast, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    SdbDevice device;
    device.abiClass = 1;
    device.abiVersion = 1;
    device.addrFirst = byteFirst;
    device.addrLast = byteLast;
    device.product.vendorId = 0x51B0;
    device.product.deviceId = id;
    device.product.name = name;
    device.product.version = QStringLiteral("1.0");
    m_sdb.devices.append(device);
    m_sdb.recordCount = quint16(m_sdb.devices.size() + 1);
}

quint16 SimulatedBoard::addTrigCtrlStatBlock(quint64 byteAddr, quint16 nCh, quint16 queueDepth)
{
    using M = TrigCtrlStatModule;
    // Registers are 16 bits wide, so the word base is half the byte address: 0x2000 becomes
    // 0x1000. The byte address has to stay below 0x20000 for the base to fit.
    const quint16 base = quint16(byteAddr / 2);
    addSdbDevice(QemSdbIds::TrigCtrlStat, byteAddr, byteAddr + 2 * M::REG_COUNT - 1, QStringLiteral("TrigCtrlStat"));
    setReg(base + M::REG_BUILD_NCH, nCh);
    setReg(base + M::REG_BUILD_QUEUE_DEPTH, queueDepth);
    setWriteHook(base + M::REG_CTRL, [this](quint16 value) { setSoftRun(value & M::CTRL_SOFT_RUN); });
    // Only the write of the high word sets the counter, joining it with the low word already
    // stored, so the low word must be written first: 0x5678, then 0x0001, gives 0x00015678.
    setWriteHook(base + M::REG_EV_NUM_START + 1, [this, base](quint16 high) {
        setEventCounter(quint32(reg(base + M::REG_EV_NUM_START)) | (quint32(high) << 16));
    });
    // The halves are read one by one. Within one execute() batch the lock keeps them consistent;
    // in separate calls the counter may step from 0x0000FFFF to 0x00010000 in between. The trigger
    // count below reports the same counter.
    setReadHook(base + M::REG_EV_NUM, [this] { return quint16(eventCounter()); });
    setReadHook(base + M::REG_EV_NUM + 1, [this] { return quint16(eventCounter() >> 16); });
    setReadHook(base + M::REG_TRIG_COUNT, [this] { return quint16(eventCounter()); });
    setReadHook(base + M::REG_TRIG_COUNT + 1, [this] { return quint16(eventCounter() >> 16); });
    QMutexLocker lock(&m_mutex);
    m_trigCtrlBase = base;
    m_hasTrigCtrl = true;
    return base;
}

quint16 SimulatedBoard::addWaveBlcBlock(quint64 byteAddr, quint16 nCh)
{
    using M = WaveBlcModule;
    const quint16 base = quint16(byteAddr / 2);
    // The ADC offsets, one word per channel, end the block, and their start depends on the channel
    // count too.
    const quint64 words = M::adcOffsetsOffset(nCh) + quint64(nCh);
    addSdbDevice(QemSdbIds::WaveBlc, byteAddr, byteAddr + 2 * words - 1, QStringLiteral("WaveBlc"));
    setReg(base + M::REG_NCH, nCh);
    setWriteHook(base + M::REG_SAMPLE_CH, [this](quint16 ch) {
        QMutexLocker lock(&m_mutex);
        m_sampleChannel = ch;
    });
    // Each read draws a new sample for the channel last written to REG_SAMPLE_CH, so two reads in
    // a row usually differ.
    setReadHook(base + M::REG_SAMPLE, [this] { return nextBaselineSample(); });
    QMutexLocker lock(&m_mutex);
    m_waveBlcChannels = nCh;
    return base;
}

quint16 SimulatedBoard::addAdcSpiBlock(quint64 byteAddr, quint16 nChips)
{
    using M = AdcSpiLtm9011Module;
    const quint16 base = quint16(byteAddr / 2);
    addSdbDevice(QemSdbIds::AdcSpiLtm9011, byteAddr, byteAddr + 2 * M::REG_COUNT - 1, QStringLiteral("AdcSpi"));
    setReg(base + M::REG_NCHIPS, nChips);
    // A lane sees the test pattern within a window of delays of its own.
    setReadHook(base + M::REG_LANE_LOCK, [this, base] {
        // Lane 0 locks for delays 6 to 22, lane 1 for 7 to 23, lane 2 for 8 to 24, and lane 3
        // starts over as lane 0. Delays 8 to 22 therefore suit every lane, while the initial delay
        // of 0 locks none.
        quint16 lock = 0;
        for (int lane = 0; lane < M::MAX_LANES; ++lane) {
            const int delay = reg(quint16(base + M::REG_LANE_DELAY + lane));
            if (delay >= 6 + lane % 3 && delay <= 22 + lane % 3)
                lock |= quint16(1u << lane);
        }
        return lock;
    });
    // Every SPI transfer (chip, ADC register, data) goes to all chips alike here.
    setWriteHook(base + M::REG_SPI_DATA, [this, base](quint16 data) {
        // The ADC register number is taken from REG_SPI_ADDR, so that must be written before the
        // data. Of the high pattern byte, bit 7 is the enable and the low six bits are pattern
        // bits 8 to 13: high 0xAA and low 0x55 give pattern 0x2A55, enabled. Other ADC registers
        // have no effect here.
        const quint16 adcReg = reg(quint16(base + M::REG_SPI_ADDR));
        QMutexLocker lock(&m_mutex);
        if (adcReg == M::ADC_TEST_PATTERN_HIGH) {
            m_adcTestPatternEnabled = data & 0x80;
            m_adcTestPattern = quint16((m_adcTestPattern & 0x00FF) | ((data & 0x3F) << 8));
        } else if (adcReg == M::ADC_TEST_PATTERN_LOW) {
            m_adcTestPattern = quint16((m_adcTestPattern & 0xFF00) | (data & 0xFF));
        }
    });
    return base;
}

void SimulatedBoard::writeAdcBuildParams(quint64 byteAddr, const AdcBuildParams &params)
{
    using M = WaveRecModule;
    const quint16 base = quint16(byteAddr / 2);
    // Stores a 32-bit value low word first: 70000 (0x11170) becomes 0x1170 at offset and 0x0001 at
    // offset + 1.
    auto set32 = [this, base](quint16 offset, qint32 value) {
        setReg(quint16(base + offset), quint16(quint32(value)));
        setReg(quint16(base + offset + 1), quint16(quint32(value) >> 16));
    };
    set32(M::REG_BP_NCH, params.nCh);
    setReg(base + M::REG_BP_ADC_BITS, params.adcBits);
    setReg(base + M::REG_BP_ADC_LANES, params.adcLanes);
    setReg(base + M::REG_BP_ADC_CHIPS, params.adcChips);
    set32(M::REG_BP_MAX_LATENCY, params.maxLatency);
    set32(M::REG_BP_MAX_WINDOW, params.maxWindowSize);
}

quint16 SimulatedBoard::adcTestPattern() const
{
    QMutexLocker lock(&m_mutex);
    return m_adcTestPattern;
}

bool SimulatedBoard::adcTestPatternEnabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_adcTestPatternEnabled;
}

void SimulatedBoard::setStreamShape(int channels, int samples)
{
    QMutexLocker lock(&m_mutex);
    // The upper limit fits the 8-bit channel number of a hit. Zero channels are allowed and give
    // frames without hits.
    m_streamChannels = qBound(0, channels, 255);
    m_streamSamples = qBound(0, samples, 4096);
}

quint16 SimulatedBoard::addAd5328Block(quint64 byteAddr, quint16 nChips)
{
    using M = Ad5328Module;
    const quint16 base = quint16(byteAddr / 2);
    // Chip records follow the header words, so the size grows with nChips. No hooks are set: the
    // registers simply read back what was written.
    const quint64 words = M::REG_CHIPS + quint64(nChips) * M::CHIP_RECORD_WORDS;
    addSdbDevice(QemSdbIds::Ad5328, byteAddr, byteAddr + 2 * words - 1, QStringLiteral("Ad5328"));
    setReg(base + M::REG_NCHIPS, nChips);
    return base;
}

void SimulatedBoard::setBaselineMean(int ch, double mean)
{
    QMutexLocker lock(&m_mutex);
    m_baselineMeans.insert(ch, mean);
}

void SimulatedBoard::setBaselineNoise(double sigma)
{
    QMutexLocker lock(&m_mutex);
    m_baselineNoise = qMax(0.0, sigma);
}

// Has no effect until addTrigCtrlStatBlock() has run; with several such blocks, the one added last
// is meant.
void SimulatedBoard::setTrigQueue(quint16 value)
{
    QMutexLocker lock(&m_mutex);
    if (m_hasTrigCtrl)
        m_regs.insert(m_trigCtrlBase + TrigCtrlStatModule::REG_TRIG_QUEUE, value);
}

void SimulatedBoard::setTemperatures(double fpga, double board)
{
    QMutexLocker lock(&m_mutex);
    // Stored as signed tenths of a degree in two's complement: 41.5 becomes 415, and -5.0 becomes
    // -50, which is 0xFFCE.
    m_regs.insert(SystemRegisters::REG_TEMP_FPGA, quint16(qint16(qRound(fpga * 10))));
    m_regs.insert(SystemRegisters::REG_TEMP_BOARD, quint16(qint16(qRound(board * 10))));
}

bool SimulatedBoard::softRun() const
{
    QMutexLocker lock(&m_mutex);
    return m_softRun;
}

void SimulatedBoard::setSoftRun(bool on)
{
    {
        QMutexLocker lock(&m_mutex);
        // Writing the same run bit again must not reach start(), which would restart a running
        // timer and delay the next block.
        if (m_softRun == on)
            return;
        m_softRun = on;
    }
    // The timer lives in the board's thread; the transport may call from the same thread only.
    if (on)
        m_streamTimer.start();
    else
        m_streamTimer.stop();
    emit softRunChanged(on);
}

void SimulatedBoard::setStreamInterval(int ms)
{
    // At least 1 ms, because a zero interval would fire on every pass of the event loop. With the
    // defaults, 10 events every 100 ms make 100 events per second.
    m_streamTimer.setInterval(qMax(1, ms));
}

void SimulatedBoard::setEventsPerBlock(int count)
{
    QMutexLocker lock(&m_mutex);
    m_eventsPerBlock = qBound(1, count, 10000);
}

quint32 SimulatedBoard::eventCounter() const
{
    QMutexLocker lock(&m_mutex);
    return m_eventCounter;
}

void SimulatedBoard::setEventCounter(quint32 evNum)
{
    QMutexLocker lock(&m_mutex);
    m_eventCounter = evNum;
}

QList<SimulatedBoard::JournalEntry> SimulatedBoard::journal() const
{
    QMutexLocker lock(&m_mutex);
    return m_journal;
}

void SimulatedBoard::clearJournal()
{
    QMutexLocker lock(&m_mutex);
    m_journal.clear();
}

void SimulatedBoard::setJournalLimit(int entries)
{
    QMutexLocker lock(&m_mutex);
    m_journalLimit = qMax(1, entries);
    while (m_journal.size() > m_journalLimit)
        m_journal.removeFirst();
}

QVector<quint16> SimulatedBoard::writesTo(quint16 addr) const
{
    QMutexLocker lock(&m_mutex);
    QVector<quint16> values;
    for (const JournalEntry &entry : m_journal) {
        // A failed call is journaled with the operations it asked for, but its writes never
        // reached the registers, so they are left out.
        if (!entry.ok)
            continue;
        for (const JournalOp &op : entry.ops)
            if (op.mode == tarnu::OpMode::Write && op.addr == addr)
                values.append(op.data);
    }
    return values;
}

void SimulatedBoard::failAddress(quint16 addr, bool fail)
{
    QMutexLocker lock(&m_mutex);
    if (fail)
        m_faultAddresses.insert(addr);
    else
        m_faultAddresses.remove(addr);
}

void SimulatedBoard::failOpKind(OpKind kind, bool fail)
{
    QMutexLocker lock(&m_mutex);
    if (fail)
        m_faultKinds.insert(kind);
    else
        m_faultKinds.remove(kind);
}

// Counts calls, not operations: a batch of any size uses up one. Calls made while offline return
// before the count is touched, and so do oversized memory reads.
void SimulatedBoard::failNextOps(int calls)
{
    QMutexLocker lock(&m_mutex);
    m_failNext = qMax(0, calls);
}

void SimulatedBoard::clearFaults()
{
    QMutexLocker lock(&m_mutex);
    m_faultAddresses.clear();
    m_faultKinds.clear();
    m_failNext = 0;
}

// Changes state, since it uses up one of the failNextOps() calls, so it must run once per call and
// under the lock. The kind argument decides only when ops is null; a batch is judged operation by
// operation, so a mixed batch fails when either reads or writes are set to fail.
bool SimulatedBoard::faulted(OpKind kind, const tarnu::RegOpVector *ops)
{
    if (m_failNext > 0) {
        --m_failNext;
        return true;
    }
    if (!ops)
        return m_faultKinds.contains(kind);
    for (const tarnu::RegOp &op : *ops) {
        if (m_faultAddresses.contains(op.addr))
            return true;
        if (op.mode == tarnu::OpMode::Write && m_faultKinds.contains(OpKind::Write))
            return true;
        if (op.mode == tarnu::OpMode::Read && m_faultKinds.contains(OpKind::Read))
            return true;
    }
    return false;
}

void SimulatedBoard::record(JournalEntry entry)
{
    m_journal.append(std::move(entry));
    while (m_journal.size() > m_journalLimit)
        m_journal.removeFirst();
}

// Runs a whole batch under one lock, so other threads see it entirely or not at all. An offline
// board returns false without a journal entry, as the call never reached it.
bool SimulatedBoard::execute(tarnu::RegOpVector &ops)
{
    QMutexLocker lock(&m_mutex);
    if (!m_online)
        return false;
    JournalEntry entry;
    entry.kind = OpKind::Read;
    for (const tarnu::RegOp &op : ops) {
        entry.ops.append({op.mode, op.addr, op.data});
        if (op.mode == tarnu::OpMode::Write)
            entry.kind = OpKind::Write;
    }
    // Decided before the first operation runs, so one bad address fails the batch as a whole and
    // no write is left half done.
    if (faulted(entry.kind, &ops)) {
        record(entry);
        return false;
    }
    for (int i = 0; i < ops.size(); ++i) {
        tarnu::RegOp &op = ops[i];
        if (op.mode == tarnu::OpMode::Write) {
            // Stored before the hook runs, because hooks may read registers back through reg().
            // Operations go in order, so a later read in the batch sees this write.
            m_regs.insert(op.addr, op.data);
            const auto hook = m_writeHooks.constFind(op.addr);
            if (hook != m_writeHooks.constEnd())
                (*hook)(op.data);
        } else if (op.mode == tarnu::OpMode::Read) {
            const auto hook = m_readHooks.constFind(op.addr);
            op.data = hook != m_readHooks.constEnd() ? (*hook)() : m_regs.value(op.addr, 0);
            if (op.result)
                *op.result = op.data;
            // The journal gets the value actually read; the index matches because entry.ops holds
            // one element per operation.
            entry.ops[i].data = op.data;
        }
    }
    entry.ok = true;
    record(entry);
    return true;
}

bool SimulatedBoard::memRead(quint32 address, quint32 count, QVector<quint32> *words)
{
    QMutexLocker lock(&m_mutex);
    if (!m_online)
        return false;
    JournalEntry entry;
    entry.kind = OpKind::MemRead;
    entry.memAddress = address;
    entry.memCount = count;
    if (count > MaxMemReadWords || faulted(OpKind::MemRead, nullptr)) {
        record(entry);
        return false;
    }
    // Starts out as zeros, so stretches whose page does not exist are just skipped. A count of 0
    // succeeds with an empty result.
    QVector<quint32> result(static_cast<int>(count), 0);
    for (quint32 i = 0; i < count;) {
        const quint32 at = address + i;
        const quint32 run = qMin(count - i, MemPageWords - (at & (MemPageWords - 1)));
        if (const quint32 *words = memWord(at))
            std::copy_n(words, run, result.data() + i);
        i += run;
    }
    // A null target is accepted: the read still goes through the fault check and is journaled.
    if (words)
        *words = result;
    entry.ok = true;
    record(entry);
    return true;
}

bool SimulatedBoard::readSdb(SdbData *sdb)
{
    QMutexLocker lock(&m_mutex);
    if (!m_online)
        return false;
    JournalEntry entry;
    entry.kind = OpKind::SdbRead;
    if (faulted(OpKind::SdbRead, nullptr)) {
        record(entry);
        return false;
    }
    if (sdb)
        *sdb = m_sdb;
    entry.ok = true;
    record(entry);
    return true;
}

quint32 SimulatedBoard::timestampTicks() const
{
    // One millisecond is 1000000 ns / 8 ns = 125000 ticks. The 32-bit result wraps after about
    // 34.4 s, and it advances in millisecond steps, so events of one block can share a timestamp.
    return quint32((QDateTime::currentMSecsSinceEpoch() - m_startMs) * 125000); // 8 ns ticks
}

quint16 SimulatedBoard::nextBaselineSample()
{
    QMutexLocker lock(&m_mutex);
    // A channel without a mean of its own gets 200 plus its number, so channel 3 lies around 203.
    // Below, u1 is kept above zero because the logarithm of 0 is infinite.
    const double mean = m_baselineMeans.value(m_sampleChannel, 200.0 + m_sampleChannel);
    // Box-Muller: a normal deviate from two uniform ones.
    const double u1 = qMax(m_random.generateDouble(), 1e-12);
    const double u2 = m_random.generateDouble();
    const double normal = qSqrt(-2.0 * qLn(u1)) * qCos(2.0 * M_PI * u2);
    // Clamped before rounding so the value fits a signed 16-bit sample; negative samples are
    // returned in two's complement.
    const double value = qBound(-32768.0, mean + m_baselineNoise * normal, 32767.0);
    return quint16(qint16(qRound(value)));
}

QVector<quint32> SimulatedBoard::makeEventFrame(quint32 evNum)
{
    StreamFrame frame;
    frame.deviceId = m_index.deviceId;
    frame.serialLow = quint32(m_index.serial);
    frame.evNum = evNum;
    frame.timestamp = timestampTicks();
    QMutexLocker lock(&m_mutex);
    // One amplitude from 200 to 999 is drawn per frame and shared by all its channels, so they
    // differ only in baseline.
    const int amplitude = 200 + int(m_random.bounded(800));
    for (int ch = 0; ch < m_streamChannels; ++ch) {
        StreamChannelHit hit;
        hit.ch = quint8(ch);
        const double baseline = m_baselineMeans.value(ch, 200.0 + ch);
        for (int i = 0; i < m_streamSamples; ++i) {
            // A pulse peaking at sample 5, decaying afterwards.
            const double t = i - 3;
            // The factor is 1 at t = 2, so the peak equals the amplitude. With amplitude 500,
            // samples 0 to 3 stay at the baseline, sample 4 adds 412, sample 5 adds 500 and sample
            // 7 adds 368. The baseline noise is not applied here.
            const double pulse = t > 0 ? amplitude * (t / 2.0) * qExp(1.0 - t / 2.0) : 0.0;
            hit.samples.append(qint16(qRound(baseline + pulse)));
        }
        frame.hits.append(hit);
    }
    return StreamFormat::encodeFrame(frame);
}

// Runs on each timer tick. The lock is taken only for short steps, so makeEventFrame(), which
// families may override, and the listeners of dataBlock are called without this method holding it.
void SimulatedBoard::emitStreamBlock()
{
    int events = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_online || !m_softRun)
            return;
        events = m_eventsPerBlock;
    }
    QVector<quint32> words;
    for (int i = 0; i < events; ++i) {
        quint32 evNum = 0;
        {
            QMutexLocker lock(&m_mutex);
            // Taken and advanced in one locked step, so numbers run on from block to block; a
            // setEventCounter() call between two events takes effect with the next one.
            evNum = m_eventCounter++;
        }
        words += makeEventFrame(evNum);
    }
    emit dataBlock(StreamFormat::toBytes(words));
}
