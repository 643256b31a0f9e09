/*
 * Builds the register map of a 16-channel digitizer from the blocks chosen in `modules` and keeps
 * a small model behind it. The constructor fills the model first and then adds the blocks: plain
 * registers are set directly, live ones are served by hooks. Writes to the control register and
 * the GPIO channel reach the model through write hooks. Comparator and run-statistics reads take a
 * snapshot on their first word and serve the remaining words from it, so the first word has to be
 * read first. The soft-run signal of the base class starts and stops the run statistics.
 */
#include "SimulatedOvikBoard.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/AdcSpiLtm9011Module.h>
#include <qem-daq/device/modules/BoardGpioModule.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/device/modules/FirFilterModule.h>
#include <qem-daq/device/modules/HitCoreModule.h>
#include <qem-daq/device/modules/RunStatModule.h>
#include <qem-daq/device/modules/TdcCoreModule.h>
#include <qem-daq/device/modules/TtlIoModule.h>
#include <qem-daq/device/modules/WaveTrigModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

#include <lib-common/StatusBlocks.h>

#include <QDateTime>
#include <QtMath>

#include <cmath>

namespace {

constexpr DeviceId OvikKinds[] = {0xD0, 0xD3, 0xD6, 0xE2};

// How the board's threshold DAC outputs are wired to its channels: (chip, output) of channel ch.
constexpr int DacChip[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
// Read together with DacChip, by channel: channel 0 sits on chip 0, output 3, and channel 12 on
// chip 1, output 7. The order within a chip is not linear, so a channel number can't be used as an
// output number.
constexpr int DacOutput[16] = {3, 2, 1, 0, 4, 5, 6, 7, 0, 1, 2, 3, 7, 6, 5, 4};

// The three constants give threshold mV = (code - 1920) * 1281.18 / 4095, about 0.313 mV per code.
// Code 1920 is 0 mV, code 0 about -600.7 mV and code 4095 about +680.5 mV.
constexpr double DacZeroCode = 1920.0;
constexpr double DacSpanMv = 1281.1764705882354;
constexpr double DacCodes = 4095.0;

constexpr int GpioChannels = 4;
constexpr int AdcChips = 2;
constexpr int TdcChips = 2;

void registerKinds()
{
    for (DeviceId kind : OvikKinds)
        SimulatedBoardFactory::registerKind(kind, [](const DeviceIndex &index) { return new SimulatedOvikBoard(index); });
}

// The program library may be linked without a call into this file; the explicit call is what
// guarantees it, this covers links that keep the file anyway.
const bool registeredAtLoad = [] {
    registerKinds();
    return true;
}();

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void registerSimulatedOvikBoards()
{
    // A function-local static is initialised once, even with concurrent callers, so later calls
    // skip the lambda.
    static const bool registered = [] {
        registerKinds();
        return true;
    }();
    Q_UNUSED(registered)
    Q_UNUSED(registeredAtLoad)
}

SimulatedOvikBoard::SimulatedOvikBoard(const DeviceIndex &index, Modules modules, QObject *parent)
    : SimulatedBoard(index, parent), m_modules(modules)
{
    // The x4 baselines are exactly four times the x1 ones: channel 15 has 310 at gain 0 and 1240
    // at gain 1. The threshold offsets run from -6 mV on channel 0 to +6 mV on channel 15.
    for (int ch = 0; ch < Channels; ++ch) {
        m_baselines[0].insert(ch, 250.0 + 4.0 * ch);
        m_baselines[1].insert(ch, 1000.0 + 16.0 * ch);
        m_offsets.insert(ch, -6.0 + 0.8 * ch);
    }
    // The build parameters and TTL words have to be filled in before the blocks are added, because
    // addWaveRecBlock() and addTtlIoBlock() copy them into registers straight away.
    m_buildParams.nCh = Channels;
    m_buildParams.adcBits = 12;
    m_buildParams.adcLanes = 2;
    m_buildParams.adcChips = AdcChips;
    m_buildParams.maxLatency = 125;
    m_buildParams.maxWindowSize = 2048;
    m_ttlStartup = {0x0011, 0x0022, 0x0000, 0x0104};

    if (modules & TrigCtrl)
        addTrigCtrlStatBlock(TrigCtrlAddr, Channels, 16);
    if (modules & WaveBlc)
        addWaveBlcBlock(WaveBlcAddr, Channels);
    if (modules & Ad5328)
        addAd5328Block(Ad5328Addr, 2);
    if (modules & BoardGpio)
        addBoardGpioBlock();
    if (modules & HitCore)
        addHitCoreBlock();
    if (modules & WaveRec)
        addWaveRecBlock();
    if (modules & TtlIo)
        addTtlIoBlock();
    if (modules & AdcSpi)
        SimulatedBoard::addAdcSpiBlock(AdcSpiAddr, AdcChips);
    if (modules & RunStat)
        addRunStatBlock();
    addSmallBlocks();
    // Hands the x1 baselines to the base class, which holds one mean per channel and knows nothing
    // of the two gain sets kept here.
    applyGain(0);

    // Acts on each write with bit 0 set, with no edge detection: writing 1 twice resets twice. The
    // hook is there whichever modules were chosen.
    setWriteHook(REG_CONTROL, [this](quint16 value) {
        if (value & 1)
            softResetLogic();
    });
    connect(this, &SimulatedBoard::softRunChanged, this, [this](bool on) {
        if (on) {
            // A run's statistics are its own: every counter starts again with the soft run.
            m_runStartEvNum = eventCounter();
            m_runStartMs = nowMs();
            m_runTimeMs = 0;
            m_blockedEvents = 0;
            m_runFinished = false;
        } else {
            // Freezes the run's length, so that RunTimeMs stops growing once the soft run is off.
            m_runTimeMs = nowMs() - m_runStartMs;
        }
    });
    connect(this, &SimulatedBoard::dataBlock, this, [this] {
        if (softRun())
            ++m_blockedEvents;
    });
}

void SimulatedOvikBoard::addBoardGpioBlock()
{
    using M = BoardGpioModule;
    const quint16 base = wordBase(BoardGpioAddr);
    // The self-description takes byte addresses with an inclusive end, while registers are 16-bit
    // words: hence 2 * REG_COUNT - 1 here and the halved address in `base` (0x4000 becomes word
    // 0x2000).
    addSdbDevice(QemSdbIds::BoardGpio, BoardGpioAddr, BoardGpioAddr + 2 * M::REG_COUNT - 1, QStringLiteral("BoardGpio"));
    setReg(base + M::REG_NCH, GpioChannels);
    // Bit 0 of the first GPIO channel picks the baseline set, so writing 1 moves the board to the
    // x4 baselines at once.
    setWriteHook(base + M::REG_CHANNELS, [this](quint16 value) { applyGain(value & 1); });
}

void SimulatedOvikBoard::addHitCoreBlock()
{
    using M = HitCoreModule;
    const quint16 base = wordBase(HitCoreAddr);
    addSdbDevice(QemSdbIds::HitCore, HitCoreAddr, HitCoreAddr + 2 * M::REG_COUNT - 1, QStringLiteral("HitCore"));
    // Reading word 0 draws a new comparator sample and words 1 to 3 come from the same latch, so a
    // multi-word read is consistent only if it starts at word 0. With 16 channels the upper three
    // words read 0.
    setReadHook(base + M::REG_CMP_STATE, [this] {
        m_latchedCmp = comparatorWord();
        return quint16(m_latchedCmp);
    });
    for (int i = 1; i < 4; ++i)
        setReadHook(quint16(base + M::REG_CMP_STATE + i), [this, i] { return quint16(m_latchedCmp >> (16 * i)); });
}

void SimulatedOvikBoard::addWaveRecBlock()
{
    using M = WaveRecModule;
    addSdbDevice(QemSdbIds::WaveRec, WaveRecAddr, WaveRecAddr + 2 * M::REG_COUNT - 1, QStringLiteral("WaveRec"));
    writeAdcBuildParams(WaveRecAddr, m_buildParams);
}

void SimulatedOvikBoard::addTtlIoBlock()
{
    using M = TtlIoModule;
    addSdbDevice(QemSdbIds::TtlIo, TtlIoAddr, TtlIoAddr + 2 * M::REG_COUNT - 1, QStringLiteral("TtlIo"));
    writeTtlRegisters();
}

void SimulatedOvikBoard::addRunStatBlock()
{
    using M = RunStatModule;
    const quint16 base = wordBase(RunStatAddr);
    addSdbDevice(QemSdbIds::RunStat, RunStatAddr, RunStatAddr + 2 * M::REG_COUNT - 1, QStringLiteral("RunStat"));
    // Reading the state word latches the counters, so one read gives one consistent statistic.
    setReadHook(base + M::REG_STATE, [this] {
        for (int i = 0; i < 4; ++i)
            m_latchedCounters[i] = runCounter(i);
        quint32 state = 0;
        if (softRun())
            state |= RunStatistic::RunActive;
        if (m_runFinished)
            state |= RunStatistic::RunFinished;
        return quint16(state);
    });
    // The state is two words wide and its flags are returned in the low one, so the high word
    // reads 0 and does not latch again.
    setReadHook(base + M::REG_STATE + 1, [] { return quint16(0); });
    // Each counter takes four words, low word first: counter 2, word 1 is at REG_COUNTERS + 9 and
    // returns bits 16 to 31. Until the state word is read for the first time they all return 0.
    for (int counter = 0; counter < 4; ++counter)
        for (int word = 0; word < 4; ++word)
            setReadHook(quint16(base + M::REG_COUNTERS + 4 * counter + word),
                        [this, counter, word] { return quint16(m_latchedCounters[counter] >> (16 * word)); });
}

void SimulatedOvikBoard::addSmallBlocks()
{
    if (m_modules & Deser) {
        using M = DeserializersControlModule;
        addSdbDevice(QemSdbIds::DeserializersControl, DeserAddr, DeserAddr + 2 * M::REG_COUNT - 1, QStringLiteral("Deser"));
    }
    if (m_modules & TdcCore) {
        using M = TdcCoreModule;
        const quint16 base = wordBase(TdcCoreAddr);
        addSdbDevice(QemSdbIds::TdcCore, TdcCoreAddr, TdcCoreAddr + 2 * M::REG_COUNT - 1, QStringLiteral("TdcCore"));
        setReg(base + M::REG_NCHIPS, TdcChips);
        for (int chip = 0; chip < TdcChips; ++chip)
            setReg(quint16(base + M::REG_CHIPS + chip * M::CHIP_WORDS), 0x3); // PLL and DLL locked
    }
    if (m_modules & WaveTrig) {
        using M = WaveTrigModule;
        addSdbDevice(QemSdbIds::WaveTrig, WaveTrigAddr, WaveTrigAddr + 2 * M::REG_COUNT - 1, QStringLiteral("WaveTrig"));
        setReg(wordBase(WaveTrigAddr) + M::REG_NCH, Channels);
    }
    if (m_modules & FirFilter) {
        using M = FirFilterModule;
        const quint16 base = wordBase(FirFilterAddr);
        addSdbDevice(QemSdbIds::FirFilter, FirFilterAddr, FirFilterAddr + 2 * M::REG_COUNT - 1, QStringLiteral("FirFilter"));
        setReg(base + M::REG_BP_MAX_COEFFICIENTS, 32);
        setReg(base + M::REG_BP_COEFFICIENT_BITS, 16);
    }
}

void SimulatedOvikBoard::setBaseline(int gainIndex, int ch, double mean)
{
    // A gain index other than 0 or 1 is ignored. The mean for the inactive gain is only stored and
    // takes effect when applyGain() switches to it.
    if (gainIndex < 0 || gainIndex > 1)
        return;
    m_baselines[gainIndex].insert(ch, mean);
    if (gainIndex == m_gain)
        setBaselineMean(ch, mean);
}

double SimulatedOvikBoard::baseline(int gainIndex, int ch) const
{
    return gainIndex == 0 || gainIndex == 1 ? m_baselines[gainIndex].value(ch, 0.0) : 0.0;
}

void SimulatedOvikBoard::applyGain(int gainIndex)
{
    // Any non-zero index counts as gain 1, which keeps m_gain a valid index into m_baselines.
    m_gain = gainIndex ? 1 : 0;
    for (auto it = m_baselines[m_gain].cbegin(); it != m_baselines[m_gain].cend(); ++it)
        setBaselineMean(it.key(), it.value());
}

void SimulatedOvikBoard::setThresholdOffset(int ch, double offsetMv)
{
    m_offsets.insert(ch, offsetMv);
}

double SimulatedOvikBoard::thresholdOffset(int ch) const
{
    return m_offsets.value(ch, 0.0);
}

void SimulatedOvikBoard::setComparatorNoise(double sigmaMv)
{
    m_cmpNoise = qMax(0.0, sigmaMv);
}

int SimulatedOvikBoard::thresholdCode(int ch) const
{
    // Guards the two 16-entry wiring tables against an index outside them.
    if (ch < 0 || ch >= Channels)
        return 0;
    using M = Ad5328Module;
    // The code is read back from the DAC block's registers rather than from a copy, so a threshold
    // written by the board object counts at the next comparator sample.
    return reg(quint16(wordBase(Ad5328Addr) + M::REG_CHIPS + DacChip[ch] * M::CHIP_RECORD_WORDS + M::CHIP_CODES
                       + DacOutput[ch]));
}

quint64 SimulatedOvikBoard::comparatorWord()
{
    // A low-discrepancy sequence stands in for the noise: 20 samples of one level give its firing
    // probability to within 0.05, the same on every run.
    constexpr double golden = 0.6180339887498949;
    // The sample number moves on with each latch and is not reset by a soft reset, so repeated
    // reads walk along the sequence.
    ++m_cmpSample;
    quint64 word = 0;
    for (int ch = 0; ch < Channels; ++ch) {
        const double thresholdMv = (thresholdCode(ch) - DacZeroCode) * DacSpanMv / DacCodes;
        // A positive margin means the threshold lies below the channel's offset. Without noise
        // this is a hard step, and a margin of exactly 0 does not fire.
        const double margin = thresholdOffset(ch) - thresholdMv;
        double probability = margin > 0 ? 1.0 : 0.0;
        // Gaussian cumulative probability of the margin: 0 gives 0.5, and one sigma (0.8 mV at the
        // default noise) about 0.84. The branch keeps a sigma of 0 out of the division.
        if (m_cmpNoise > 0)
            probability = 0.5 * std::erfc(-margin / (m_cmpNoise * M_SQRT2));
        // The channel term shifts the sequence so that channels don't fire in step. Channel 0 gets
        // u = 0.618 on the first sample and 0.236 on the second, so at probability 0.5 it stays
        // quiet first and then fires.
        const double u = std::fmod(m_cmpSample * golden + ch * 0.3819660112501051, 1.0);
        if (u < probability)
            word |= quint64(1) << ch;
    }
    return word;
}

void SimulatedOvikBoard::setAdcBuildParams(const AdcBuildParams &params)
{
    m_buildParams = params;
    if (m_modules & WaveRec)
        writeAdcBuildParams(WaveRecAddr, m_buildParams);
}

void SimulatedOvikBoard::setTtlStartup(const QVector<quint16> &words)
{
    // Words beyond MAX_REGS are dropped, so the count register can't exceed the register space.
    // The list is also what a soft reset restores.
    m_ttlStartup = words.mid(0, TtlIoModule::MAX_REGS);
    if (m_modules & TtlIo)
        writeTtlRegisters();
}

void SimulatedOvikBoard::writeTtlRegisters()
{
    using M = TtlIoModule;
    const quint16 base = wordBase(TtlIoAddr);
    // A list shorter than the previous one lowers the count but leaves the registers after it as
    // they were.
    setReg(base + M::REG_NREGS, quint16(m_ttlStartup.size()));
    for (int i = 0; i < m_ttlStartup.size(); ++i)
        setReg(quint16(base + M::REG_REGS + i), m_ttlStartup[i]);
}

void SimulatedOvikBoard::setBlockedEvents(quint64 count)
{
    // Starting a soft run and a soft reset both put this back to 0, so a value meant for a run has
    // to be set after the run has started.
    m_blockedEvents = count;
}

void SimulatedOvikBoard::setRunFinished(bool finished)
{
    m_runFinished = finished;
}

quint64 SimulatedOvikBoard::runCounter(int counter) const
{
    switch (counter) {
    case RunStatistic::AcceptedEvents:
        // The event counter goes on across runs, so the value at the run's start is subtracted:
        // started at 120 and now at 150 gives 30.
        return eventCounter() - m_runStartEvNum;
    case RunStatistic::BlockedEvents:
        return m_blockedEvents;
    case RunStatistic::LostEvents:
        return 0;
    case RunStatistic::RunTimeMs:
        return quint64(softRun() ? nowMs() - m_runStartMs : m_runTimeMs);
    default:
        return 0;
    }
}

// Stops the run and clears the event counter, statistics and trigger queue, then restores the TTL
// start-up words. Gain, baselines, threshold offsets and build parameters survive.
void SimulatedOvikBoard::softResetLogic()
{
    ++m_softResets;
    setSoftRun(false);
    setEventCounter(0);
    // Has to go to 0 together with the event counter: with an old start value of 120, the accepted
    // count would be 0 - 120 and wrap round to a huge unsigned number.
    m_runStartEvNum = 0;
    m_blockedEvents = 0;
    m_runFinished = false;
    setTrigQueue(0);
    if (m_modules & TtlIo)
        writeTtlRegisters();
}
