/*
 * Keeps the unit's state in emulated registers and memory: most setters write registers and their
 * getters read them back, so a test and the board object see the same values. The comparator
 * offsets and noise, the closed time of each gate and the random generator live outside the
 * registers. Two hooks tie registers to behaviour: reading the comparator word takes a fresh
 * sample, and writing the stream's enable word switches the run. While live, a timer calls
 * advance(), which reads each gate's record, moves it on, fills the histograms and writes the
 * record back.
 */
#include "SimulatedHovBoard.h"

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/Ddr3StreamFifoModule.h>
#include <qem-daq/device/modules/HovCycleCountersModule.h>
#include <qem-daq/device/modules/HovHistModule.h>
#include <qem-daq/device/modules/HovInputModule.h>
#include <qem-daq/device/modules/HovSdbIds.h>
#include <qem-daq/device/modules/HovStreamModule.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

constexpr int DacChannels = 16;
// True comparator offsets of a unit nobody set: channel ch at ch * 2.5 - 20 mV.
constexpr double DefaultOffsetFirstMv = -20.0;
constexpr double DefaultOffsetStepMv = 2.5;
// The words of a gate record the unit fills (up to its cycle-period-valid flag).
constexpr int GateWords = HovCycleCountersModule::GATE_CYCLE_PERIOD_VALID + 1;

// Last byte address, inclusive, of a block of 16-bit words: 0x10 words at 0x6000 end at 0x601F.
quint64 blockLastByte(quint64 first, quint64 words)
{
    return first + 2 * words - 1;
}

} // namespace

// The generator's seed depends on the serial number alone, so a board of the same serial repeats
// its noise and counts for the same sequence of calls.
SimulatedHovBoard::SimulatedHovBoard(const DeviceIndex &index, QObject *parent, bool withDac)
    : SimulatedBoard(index, parent), m_hovRandom(quint32(index.serial * 2654435761u + 0xD8))
{
    addTrigCtrlStatBlock(TrigCtrlStatAddr, 16);
    if (withDac)
        addAd5328Block(Ad5328Addr, 2);
    addSdbDevice(HovSdbIds::HovInput, InputAddr,
                 blockLastByte(InputAddr, HovInputModule::REG_INPUT_CFG
                                              + HovInputModule::MAX_HISTS * HovInputModule::INPUT_CFG_WORDS),
                 QStringLiteral("HovInput"));
    addSdbDevice(HovSdbIds::HovHist, HistAddr,
                 blockLastByte(HistAddr, HovHistModule::REG_STATUS + HovHistModule::MAX_HISTS * HovHistModule::RECORD_WORDS),
                 QStringLiteral("HovHist"));
    addSdbDevice(HovSdbIds::HovStream, StreamAddr, blockLastByte(StreamAddr, 0x10), QStringLiteral("HovStream"));
    addSdbDevice(HovSdbIds::HovCycleCounters, CycleAddr,
                 blockLastByte(CycleAddr, HovCycleCountersModule::REG_GATES
                                              + HovCycleCountersModule::MAX_GATES * HovCycleCountersModule::GATE_RECORD_WORDS),
                 QStringLiteral("HovCycleCounters"));
    addSdbDevice(HovSdbIds::Ddr3StreamFifo, Ddr3Addr, blockLastByte(Ddr3Addr, 8), QStringLiteral("Ddr3StreamFifo"));

    setInputBuildParams({16, 16, 4});
    HovHistBuildParams hist;
    hist.memMap = HovHistBuildParams::MEM_MAP_FIXED;
    hist.nHist = 16;
    hist.logBase = 0;
    hist.logSizeLog2 = 12;
    hist.plotBase = FixedPlotBase;
    hist.plotSizeLog2 = 12;
    setHistBuildParams(hist);
    setHistDefaults({});
    setStreamBuildParams({16});
    // The hook computes the value at the time of the read, so two reads near a threshold may
    // differ and a changed DAC code shows at once.
    setReadHook(quint16(inputBase() + HovInputModule::REG_CMP_STATE), [this] { return sampleComparators(); });
    // The unit streams while its data stream is switched on (the stream block's enable word).
    setWriteHook(quint16(streamBase() + HovStreamModule::REG_ENABLED), [this](quint16 value) { setSoftRun(value != 0); });
    for (int ch = 0; ch < DacChannels; ++ch)
        m_offsets.insert(ch, DefaultOffsetStepMv * ch + DefaultOffsetFirstMv);

    m_liveTimer.setInterval(LiveTickMs);
    connect(&m_liveTimer, &QTimer::timeout, this, [this] { advance(LiveTickMs); });
}

SimulatedHovBoard::~SimulatedHovBoard() = default;

// Spreads value over consecutive registers, low word first: 0x20000 in two words becomes 0x0000,
// then 0x0002. readWords() is the inverse and needs the same word count.
void SimulatedHovBoard::writeWords(quint16 addr, quint64 value, int words)
{
    QVector<quint16> values(words);
    putWords(values, 0, value, words);
    setRegs(addr, values);
}

quint64 SimulatedHovBoard::readWords(quint16 addr, int words) const
{
    return wordsAt(regs(addr, words), 0, words);
}

void SimulatedHovBoard::putWords(QVector<quint16> &record, int at, quint64 value, int words)
{
    for (int i = 0; i < words; ++i)
        record[at + i] = quint16(value >> (16 * i));
}

quint64 SimulatedHovBoard::wordsAt(const QVector<quint16> &record, int at, int words)
{
    quint64 value = 0;
    for (int i = 0; i < words; ++i)
        value |= quint64(record[at + i]) << (16 * i);
    return value;
}

// ---- build parameters ----

void SimulatedHovBoard::setInputBuildParams(const HovInputBuildParams &params)
{
    setReg(quint16(inputBase() + HovInputModule::REG_BUILD_NCH), params.nCh);
    setReg(quint16(inputBase() + HovInputModule::REG_BUILD_NHIST), params.nHist);
    setReg(quint16(inputBase() + HovInputModule::REG_BUILD_NCE), params.nCe);
}

HovInputBuildParams SimulatedHovBoard::inputBuildParams() const
{
    return {reg(quint16(inputBase() + HovInputModule::REG_BUILD_NCH)),
            reg(quint16(inputBase() + HovInputModule::REG_BUILD_NHIST)),
            reg(quint16(inputBase() + HovInputModule::REG_BUILD_NCE))};
}

// Addresses and sizes of the histogram memory are worked out from these registers on each use, and
// data already in memory is not moved. Set the parameters before filling histograms, or the old
// bins stay at their former addresses.
void SimulatedHovBoard::setHistBuildParams(const HovHistBuildParams &params)
{
    using M = HovHistModule;
    setReg(quint16(histBase() + M::REG_MEM_MAP), params.memMap);
    setReg(quint16(histBase() + M::REG_NHIST), params.nHist);
    writeWords(quint16(histBase() + M::REG_LOG_BASE), params.logBase, 2);
    setReg(quint16(histBase() + M::REG_LOG_SIZE_LOG2), params.logSizeLog2);
    writeWords(quint16(histBase() + M::REG_PLOT_BASE), params.plotBase, 2);
    setReg(quint16(histBase() + M::REG_PLOT_SIZE_LOG2), params.plotSizeLog2);
    // There is one gate per histogram, so the cycle counters' gate count is kept equal to nHist
    // here.
    setReg(quint16(cycleBase() + HovCycleCountersModule::REG_NGATES), params.nHist);
}

HovHistBuildParams SimulatedHovBoard::histBuildParams() const
{
    using M = HovHistModule;
    HovHistBuildParams params;
    params.memMap = reg(quint16(histBase() + M::REG_MEM_MAP));
    params.nHist = reg(quint16(histBase() + M::REG_NHIST));
    params.logBase = quint32(readWords(quint16(histBase() + M::REG_LOG_BASE), 2));
    params.logSizeLog2 = reg(quint16(histBase() + M::REG_LOG_SIZE_LOG2));
    params.plotBase = quint32(readWords(quint16(histBase() + M::REG_PLOT_BASE), 2));
    params.plotSizeLog2 = reg(quint16(histBase() + M::REG_PLOT_SIZE_LOG2));
    return params;
}

void SimulatedHovBoard::setHistDefaults(const HovHistMaps &defaults)
{
    using M = HovHistModule;
    setReg(quint16(histBase() + M::REG_DEFAULTS_PRESENT), 1);
    for (int h = 0; h < M::MAX_HISTS; ++h) {
        const quint16 at = quint16(histBase() + M::REG_DEFAULTS + h * M::RECORD_WORDS);
        const HovHistLogConfig log = defaults.first.value(h);
        const HovHistPlotConfig plot = defaults.second.value(h);
        setReg(at, log.type);
        setReg(quint16(at + 1), plot.enabled);
        writeWords(quint16(at + 2), plot.sliceTime, 2);
    }
}

void SimulatedHovBoard::clearHistDefaults()
{
    setReg(quint16(histBase() + HovHistModule::REG_DEFAULTS_PRESENT), 0);
}

void SimulatedHovBoard::setStreamBuildParams(const HovStreamBuildParams &params)
{
    setReg(quint16(streamBase() + HovStreamModule::REG_BUILD_HIST_CE_COUNT), params.histCeCount);
}

// ---- histogram memory ----

namespace {

// Words in a histogram of 2^log2: 12 gives 4096. An exponent of 16 or more gives 0, which
// advance() takes as no room for slices or intervals; the histogram addresses then all fall on the
// base.
quint32 histSize(quint16 log2)
{
    return log2 < 16 ? quint32(1) << log2 : 0;
}

quint32 logHistAddressIn(const HovHistBuildParams &params, int h)
{
    // The fixed map puts the log histograms at 0 and ignores logBase. With 4096 words each,
    // histogram 2 starts at 8192.
    const quint32 base = params.memMap == HovHistBuildParams::MEM_MAP_FIXED ? 0 : params.logBase;
    return quint32(h) * histSize(params.logSizeLog2) + base;
}

quint32 plotHistAddressIn(const HovHistBuildParams &params, int h)
{
    const quint32 base = params.memMap == HovHistBuildParams::MEM_MAP_FIXED ? SimulatedHovBoard::FixedPlotBase
                                                                            : params.plotBase;
    return quint32(h) * histSize(params.plotSizeLog2) + base;
}

} // namespace

quint32 SimulatedHovBoard::logHistSize() const
{
    return histSize(histBuildParams().logSizeLog2);
}

quint32 SimulatedHovBoard::plotHistSize() const
{
    return histSize(histBuildParams().plotSizeLog2);
}

quint32 SimulatedHovBoard::logHistAddress(int h) const
{
    return logHistAddressIn(histBuildParams(), h);
}

quint32 SimulatedHovBoard::plotHistAddress(int h) const
{
    return plotHistAddressIn(histBuildParams(), h);
}

void SimulatedHovBoard::setLogHist(int h, const QVector<quint32> &bins)
{
    setMemBlock(logHistAddress(h), bins);
}

// The slice counter is left as it is: a caller that adds slices also calls setSlicesWritten(), as
// advance() does once the data is in place.
void SimulatedHovBoard::setPlotSlices(int h, const QVector<quint32> &counts, int firstSlice)
{
    setMemBlock(plotHistAddress(h) + quint32(firstSlice), counts);
}

void SimulatedHovBoard::clearPlotHist(int h)
{
    setMemBlock(plotHistAddress(h), QVector<quint32>(int(plotHistSize()), 0));
}

// A status record holds the channel state in words 0 and 1 and the slice count in words 2 and 3,
// so this and setHistChState() leave each other's half alone.
void SimulatedHovBoard::setSlicesWritten(int h, quint32 slices)
{
    writeWords(quint16(histBase() + HovHistModule::REG_STATUS + h * HovHistModule::RECORD_WORDS + 2), slices, 2);
}

quint32 SimulatedHovBoard::slicesWritten(int h) const
{
    return quint32(readWords(quint16(histBase() + HovHistModule::REG_STATUS + h * HovHistModule::RECORD_WORDS + 2), 2));
}

void SimulatedHovBoard::setHistChState(int h, quint32 state)
{
    writeWords(quint16(histBase() + HovHistModule::REG_STATUS + h * HovHistModule::RECORD_WORDS), state, 2);
}

// ---- status blocks ----

quint16 SimulatedHovBoard::gateReg(int h, quint16 offset) const
{
    return quint16(cycleBase() + HovCycleCountersModule::REG_GATES + h * HovCycleCountersModule::GATE_RECORD_WORDS
                   + offset);
}

// Replaces the whole record in one write, with 0 in words that belong to no field. To change a
// single field, start from gate(h), change it and write it back.
void SimulatedHovBoard::setGate(int h, const HovGateStatus &gate)
{
    using M = HovCycleCountersModule;
    QVector<quint16> record(GateWords, 0);
    putWords(record, M::GATE_ACTIVE_CNT, gate.activeGateCnt, 2);
    putWords(record, M::GATE_FULL_CNT, gate.fullGateCnt, 2);
    putWords(record, M::GATE_LAST_START, gate.lastStartNs, 4);
    putWords(record, M::GATE_LAST_END, gate.lastEndNs, 4);
    record[M::GATE_TIME_FLAGS] = gate.timeFlags;
    putWords(record, M::GATE_CNT, gate.gateCnt, 2);
    putWords(record, M::GATE_CUR_TIME, quint64(gate.curGateTime), 4);
    record[M::GATE_OPEN] = gate.gateOpen;
    putWords(record, M::GATE_CYCLE_PERIOD, quint64(gate.cyclePeriod), 4);
    record[M::GATE_CYCLE_PERIOD_VALID] = gate.cyclePeriodValid;
    setRegs(gateReg(h, 0), record);
}

HovGateStatus SimulatedHovBoard::gate(int h) const
{
    using M = HovCycleCountersModule;
    const QVector<quint16> record = regs(gateReg(h, 0), GateWords);
    HovGateStatus gate;
    gate.activeGateCnt = quint32(wordsAt(record, M::GATE_ACTIVE_CNT, 2));
    gate.fullGateCnt = quint32(wordsAt(record, M::GATE_FULL_CNT, 2));
    gate.lastStartNs = wordsAt(record, M::GATE_LAST_START, 4);
    gate.lastEndNs = wordsAt(record, M::GATE_LAST_END, 4);
    gate.timeFlags = quint8(record[M::GATE_TIME_FLAGS]);
    gate.gateCnt = quint32(wordsAt(record, M::GATE_CNT, 2));
    gate.curGateTime = qint64(wordsAt(record, M::GATE_CUR_TIME, 4));
    gate.gateOpen = quint8(record[M::GATE_OPEN]);
    gate.cyclePeriod = qint64(wordsAt(record, M::GATE_CYCLE_PERIOD, 4));
    gate.cyclePeriodValid = quint8(record[M::GATE_CYCLE_PERIOD_VALID]);
    return gate;
}

void SimulatedHovBoard::setCurStates(quint64 states)
{
    writeWords(quint16(cycleBase() + HovCycleCountersModule::REG_CUR_STATES), states, 4);
}

quint64 SimulatedHovBoard::curStates() const
{
    return readWords(quint16(cycleBase() + HovCycleCountersModule::REG_CUR_STATES), 4);
}

void SimulatedHovBoard::setInputStatus(quint32 status, quint16 flags, quint16 chStates, const QVector<bool> &ceStates)
{
    writeWords(quint16(inputBase() + HovInputModule::REG_STATUS), status, 2);
    setReg(quint16(inputBase() + HovInputModule::REG_FLAGS), flags);
    setReg(quint16(inputBase() + HovInputModule::REG_CH_STATES), chStates);
    // Surplus entries are ignored, and inputs past the end of a short list keep their former
    // state.
    for (int i = 0; i < ceStates.size() && i < HovInputModule::MAX_CE_INPUTS; ++i)
        setReg(quint16(inputBase() + HovInputModule::REG_CE_INPUTS + i),
               ceStates[i] ? HovCeInputRecord::FLAG_STATE : 0);
}

void SimulatedHovBoard::setDdr3Status(const Ddr3StreamFifoStatus &status)
{
    using M = Ddr3StreamFifoModule;
    setReg(quint16(ddr3Base() + M::REG_STATUS), status.status);
    writeWords(quint16(ddr3Base() + M::REG_USED), status.usedWords, 2);
    writeWords(quint16(ddr3Base() + M::REG_MAX_USED), status.maxUsedWords, 2);
    writeWords(quint16(ddr3Base() + M::REG_OVERFLOWS), status.overflowCount, 2);
}

// ---- comparators ----

void SimulatedHovBoard::setComparatorOffset(int ch, double mV)
{
    m_offsets.insert(ch, mV);
}

double SimulatedHovBoard::comparatorOffset(int ch) const
{
    return m_offsets.value(ch, 0.0);
}

void SimulatedHovBoard::setComparatorNoise(double mV)
{
    m_noise = qMax(0.0, mV);
}

int SimulatedHovBoard::dacCode(int ch) const
{
    using M = Ad5328Module;
    // The unit's wiring: channel 0 on output 7 of chip 0 down to channel 15 on output 0 of chip 1.
    const int chip = ch / 8;
    const int output = 7 - ch % 8;
    return reg(quint16(dacBase() + M::REG_CHIPS + chip * M::CHIP_RECORD_WORDS + M::CHIP_CODES + output));
}

double SimulatedHovBoard::dacThresholdMv(int ch) const
{
    // Code 2020 is 0 mV and one code is about 0.61 mV, so codes 0 to 4095 span about -1233 to
    // +1267 mV.
    return (dacCode(ch) - 2020.0) * 2500.0 / 4095.0;
}

// About 7.43, the square root of -2 ln(1e-12). At the default noise of 0.5 mV, a margin beyond
// about 3.7 mV needs no random draw.
const double SimulatedHovBoard::MaxGaussian = std::sqrt(-2.0 * std::log(SimulatedHovBoard::MinUniform));

double SimulatedHovBoard::gaussian()
{
    // generateDouble() may return 0, whose logarithm is minus infinity; the floor keeps the result
    // finite and within MaxGaussian, on which comparatorStates() relies.
    const double u1 = qMax(MinUniform, m_hovRandom.generateDouble());
    const double u2 = m_hovRandom.generateDouble();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// Above a mean of 30 a rounded normal deviate stands in for the Poisson one, cut off at 0.
// Otherwise uniform numbers are multiplied until the product falls to e^-mean, and the factors
// before that are counted: with mean 0.2 the limit is 0.819, and draws of 0.9 and 0.5 give 0.9,
// then 0.45, so the result is 1.
quint32 SimulatedHovBoard::poisson(double mean, double expMinusMean)
{
    if (mean > 30)
        return quint32(qMax(0.0, std::round(mean + std::sqrt(mean) * gaussian())));
    const double limit = expMinusMean;
    quint32 k = 0;
    for (double p = m_hovRandom.generateDouble(); p > limit; p *= m_hovRandom.generateDouble())
        ++k;
    return k;
}

quint16 SimulatedHovBoard::sampleComparators()
{
    return comparatorStates(m_noise, false);
}

// The margin is how far the input lies above its threshold, in mV. With default offsets and
// pulses, channel 3 has -12.5 + 200 = 187.5 mV and, without noise, sets bit 3 while its threshold
// is lower; equality leaves the bit 0.
quint16 SimulatedHovBoard::comparatorStates(double noiseMv, bool withPulses)
{
    const int nCh = qMin(int(inputBuildParams().nCh), DacChannels);
    quint16 states = 0;
    for (int ch = 0; ch < nCh; ++ch) {
        const double pulse = withPulses ? LivePulseStepMv * (ch + 1) : 0.0;
        double margin = comparatorOffset(ch) + pulse - dacThresholdMv(ch);
        // gaussian() never goes past MaxGaussian: a margin beyond the noise's reach decides alone,
        // and a calibration's scan, far from the threshold at nearly every level, draws little.
        if (noiseMv > 0 && std::abs(margin) <= noiseMv * MaxGaussian)
            margin += noiseMv * gaussian();
        if (margin > 0)
            states |= quint16(1u << ch);
    }
    return states;
}

// ---- written settings ----

HovInputChConfig SimulatedHovBoard::inputConfig(int h) const
{
    const quint16 at = quint16(inputBase() + HovInputModule::REG_INPUT_CFG + h * HovInputModule::INPUT_CFG_WORDS);
    HovInputChConfig config;
    config.inverted = quint8(reg(at));
    config.ch = reg(quint16(at + 1));
    config.ceLut = reg(quint16(at + 2));
    config.gateLut = reg(quint16(at + 3));
    return config;
}

HovHistLogConfig SimulatedHovBoard::logConfig(int h) const
{
    HovHistLogConfig config;
    config.type = quint8(reg(quint16(histBase() + HovHistModule::REG_CONFIG + h * HovHistModule::RECORD_WORDS)));
    return config;
}

HovHistPlotConfig SimulatedHovBoard::plotConfig(int h) const
{
    // The log and plot settings share one record: type in word 0, enabled in word 1, slice time in
    // words 2 and 3, the layout setHistDefaults() uses too.
    const quint16 at = quint16(histBase() + HovHistModule::REG_CONFIG + h * HovHistModule::RECORD_WORDS);
    HovHistPlotConfig config;
    config.enabled = quint8(reg(quint16(at + 1)));
    config.sliceTime = quint32(readWords(quint16(at + 2), 2));
    return config;
}

quint16 SimulatedHovBoard::streamReg(quint16 offset) const
{
    return reg(quint16(streamBase() + offset));
}

// ---- activity ----

void SimulatedHovBoard::setLive(bool live)
{
    if (live)
        m_liveTimer.start();
    else
        m_liveTimer.stop();
}

// One step of the activity. Each gate makes at most one change of state per call, so a long ms is
// not split into several cycles; at 100 ms ticks a cycle takes 10 closed and 50 open ticks, 6 s in
// all.
void SimulatedHovBoard::advance(int ms)
{
    if (ms <= 0)
        return;
    // Start and end stamps come from the host's clock, while the gate time adds up ms; a test that
    // calls advance() directly gets stamps as close together as its calls.
    const quint64 nowNs = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000000u;
    const HovHistBuildParams params = histBuildParams();
    const quint32 plotSize = histSize(params.plotSizeLog2);
    const quint32 logSize = histSize(params.logSizeLog2);
    const int hists = qMin(int(params.nHist), HovHistModule::MAX_HISTS);
    quint64 states = curStates();
    for (int h = 0; h < hists; ++h) {
        HovGateStatus g = gate(h);
        if (!g.gateOpen) {
            qint64 &closed = m_closedMs[h];
            closed += ms;
            if (closed < LiveGateClosedMs)
                continue;
            closed = 0;
            // The cycle period runs from start to start, so the first opening, with no earlier
            // start, leaves it as it was.
            if (g.timeFlags & HovGateStatus::TIME_START_VALID) {
                g.cyclePeriod = qint64(nowNs - g.lastStartNs);
                g.cyclePeriodValid = 1;
            }
            g.gateOpen = 1;
            ++g.gateCnt;
            ++g.activeGateCnt;
            g.curGateTime = 0;
            g.lastStartNs = nowNs;
            g.timeFlags |= HovGateStatus::TIME_START_VALID;
            states |= quint64(1) << h;
            // A new gate starts with an empty plot histogram and no slices. The log histogram is
            // not cleared and goes on collecting from gate to gate.
            setMemBlock(plotHistAddressIn(params, h), QVector<quint32>(int(plotSize), 0));
            setSlicesWritten(h, 0);
            setGate(h, g);
            continue;
        }

        // Hits of this histogram: (h + 1) * 200 Hz, spread evenly over the slices.
        const double rate = (h + 1) * 200.0;
        const quint32 sliceTime = plotConfig(h).sliceTime;
        // A slice time of 0 counts as 1000 us, which also keeps the division below from dividing
        // by zero.
        const quint32 sliceUs = sliceTime ? sliceTime : 1000;
        g.curGateTime += qint64(ms) * 1000000;
        const quint32 before = slicesWritten(h);
        // Finished slices so far, capped at the histogram's size: with 1000 us slices each 100 ms
        // tick adds 100, and after 4096 the plot stays full although the gate runs to 5000 ms.
        const quint32 after = quint32(qMin<qint64>(g.curGateTime / (qint64(sliceUs) * 1000), plotSize));
        if (after > before) {
            // Mean hits per slice: histogram 0 has 200 Hz * 1000 us = 0.2. The exponential is
            // taken once for the whole batch.
            const double mean = rate * sliceUs * 1e-6;
            const double expMinusMean = std::exp(-mean);
            QVector<quint32> counts(int(after - before));
            for (quint32 &c : counts)
                c = poisson(mean, expMinusMean);
            setMemBlock(plotHistAddressIn(params, h) + before, counts);
            setSlicesWritten(h, after);
        }
        // addPulseIntervals() leaves the last word of the histogram free and so needs at least two
        // words. The pulse count is cut to a whole number: 100 ms at 200 Hz gives 20, and 4 ms
        // gives none.
        if (logSize > 1)
            addPulseIntervals(logHistAddressIn(params, h), logSize, rate, int(rate * ms / 1000.0));
        // Checked after the slices are written, so the tick that closes the gate still delivers
        // its hits.
        if (g.curGateTime >= qint64(LiveGateOpenMs) * 1000000) {
            g.gateOpen = 0;
            ++g.fullGateCnt;
            g.lastEndNs = nowNs;
            g.timeFlags |= HovGateStatus::TIME_END_VALID;
            states &= ~(quint64(1) << h);
            m_closedMs[h] = 0;
        }
        setGate(h, g);
    }
    setCurStates(states);
    // The input channels' states follow the simulated inputs: on while their pulses reach above
    // their thresholds.
    setReg(quint16(inputBase() + HovInputModule::REG_CH_STATES), comparatorStates(0, true));
}

void SimulatedHovBoard::addPulseIntervals(quint32 address, quint32 logSize, double rate, int pulses)
{
    if (pulses <= 0)
        return;
    // Bin 54 ln(interval / 8 ns) of an exponential interval -ln(u) / rate: 54 (ln(-ln u) + ln(1 / (rate 8 ns))).
    const double binOffset = std::log(1e6 / (rate * 0.008));
    // With 4096 words the bins run from 0 to 4094; word 4095 is left untouched.
    const int lastBin = int(logSize) - 2;
    QVector<quint32> &bins = m_binCounts;
    if (bins.size() < lastBin + 1)
        bins.resize(lastBin + 1);
    // An empty range turned inside out: the first pulse sets both ends, and the early return above
    // makes sure there is one.
    int low = lastBin;
    int high = 0;
    for (int p = 0; p < pulses; ++p) {
        // At 200 Hz binOffset is ln(625000) = 13.35, so a uniform of 1/e, an interval of 5 ms,
        // lands in bin 720. Intervals under 8 ns are clamped to bin 0 and long ones to lastBin.
        const double lnInterval = std::log(-std::log(qMax(1e-12, m_hovRandom.generateDouble()))) + binOffset;
        const int bin = int(qBound(0.0, 54.0 * lnInterval, double(lastBin)));
        ++bins[bin];
        low = qMin(low, bin);
        high = qMax(high, bin);
    }
    addMemBlock(address + quint32(low), bins.mid(low, high - low + 1));
    std::fill(bins.begin() + low, bins.begin() + high + 1, 0u); // all 0 again for the next call
}
