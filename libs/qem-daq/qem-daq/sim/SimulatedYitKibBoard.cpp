/*
 * Simulates a trigger board that runs through an endless spill cycle in its own simulated time.
 * advance() moves that time from one phase edge to the next, adding hits, stamping the edges and
 * counting spills; a timer calls it while the board is live, and otherwise the caller does. The
 * configuration is decoded from the registers whenever it is needed, so a write takes effect
 * without further notice. Counters and spill status reach the readable registers and memory only
 * when latchStatus() copies them, while time and link state are written out after each change.
 */
#include "SimulatedYitKibBoard.h"

#include <qem-daq/device/modules/PhysicalTriggerModule.h>
#include <qem-daq/device/modules/WrStatusModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

#include <QDateTime>

#include <cmath>

namespace {

using PT = PhysicalTriggerModule;

constexpr quint64 NsPerSecond = 1000000000ULL;
// Shortest pause timing() leaves between two spills, whatever period is configured.
constexpr qint64 MinBetweenSpillsMs = 100;
// Errors per hit of a channel with its before or after window enabled.
constexpr double BeforeErrorRate = 0.001;
constexpr double AfterErrorRate = 0.002;

void registerKind()
{
    SimulatedBoardFactory::registerKind(SimulatedYitKibBoard::Kind, [](const DeviceIndex &index) {
        auto *board = new SimulatedYitKibBoard(index);
        // Boards made by the factory follow the real clock. One constructed directly stands still
        // until setLive() or advance() is called, which gives exact control of its time.
        board->setLive(true);
        return board;
    });
}

// The program library may be linked without a call into this file; the explicit call is what
// guarantees it, this covers links that keep the file anyway.
const bool registeredAtLoad = [] {
    registerKind();
    return true;
}();

} // namespace

void registerSimulatedYitKibBoards()
{
    static const bool registered = [] {
        registerKind();
        return registeredAtLoad;
    }();
    Q_UNUSED(registered)
}

SimulatedYitKibBoard::SimulatedYitKibBoard(const DeviceIndex &index, QObject *parent, quint8 phyNch, quint8 auxNch)
    : SimulatedBoard(index, parent), m_phyNch(quint8(qMin<int>(phyNch, PT::MAX_CHANNELS)))
{
    addTrigCtrlStatBlock(TrigCtrlStatAddr, 16);
    addSdbDevice(QemSdbIds::PhysicalTrigger, PhysicalTriggerAddr, PhysicalTriggerAddr + 2 * PT::REG_COUNT - 1,
                 QStringLiteral("PhysicalTrigger"));
    addSdbDevice(QemSdbIds::WrStatus, WrStatusAddr, WrStatusAddr + 2 * WrStatusModule::REG_COUNT - 1,
                 QStringLiteral("WrStatus"));
    setTemperatures(46.5, 35.0);

    const quint16 base = physicalTriggerBase();
    setReg(quint16(base + PT::REG_ID), PT::BLOCK_ID);
    // Two counts share one word, the physical channels in the low byte: 16 and 4 give 0x0410.
    setReg(quint16(base + PT::REG_BUILD_NCH), quint16(m_phyNch | (quint16(auxNch) << 8)));
    setReg(quint16(base + PT::REG_CNT_ADDR), quint16(CountersMemBase));
    setReg(quint16(base + PT::REG_CNT_ADDR + 1), quint16(CountersMemBase >> 16));
    setReg(quint16(base + PT::REG_CNT_PER_TYPE), CountersPerType);
    setWriteHook(REG_CONTROL, [this](quint16 value) { onControlWritten(value); });
    setWriteHook(quint16(base + PT::REG_CLEAR), [this](quint16 value) {
        if (value & 1)
            clearCounters();
    });

    // Has to be sized before factoryReset(), which reaches liveCounters() through clearCounters()
    // and latchStatus() and indexes these vectors. Row 0 holds hits inside spills, row 1 those
    // outside.
    m_hits = QVector<QVector<double>>(CountersPerType, QVector<double>(m_phyNch, 0.0));
    const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
    // Whole seconds and the millisecond rest are converted separately: a UTC time of 5250 ms gives
    // 5 s plus the TAI offset, and 250000000 ns.
    m_taiNs = quint64(utcMs / 1000 + TaiMinusUtcSeconds) * NsPerSecond + quint64(utcMs % 1000) * 1000000ULL;
    factoryReset();
    // factoryReset() has just counted itself; starting from 0 leaves only later resets in the
    // count.
    m_resetCount = 0;
    writeWrRegisters();

    m_liveTimer.setInterval(LiveTickMs);
    connect(&m_liveTimer, &QTimer::timeout, this, [this] {
        // Advances by the measured time and not by the timer interval, so a late or skipped tick
        // loses no simulated time.
        const qint64 now = m_liveClock.elapsed();
        advance(now - m_liveLastMs);
        m_liveLastMs = now;
    });
}

SimulatedYitKibBoard::~SimulatedYitKibBoard() = default;

void SimulatedYitKibBoard::setLive(bool live)
{
    // Going live twice must not restart the clock, or the time since the last tick would be lost.
    if (live == isLive())
        return;
    if (live) {
        // Clock and last reading start again together, so the time spent stopped is not made up
        // for.
        m_liveClock.start();
        m_liveLastMs = 0;
        m_liveTimer.start();
    } else {
        m_liveTimer.stop();
    }
}

void SimulatedYitKibBoard::setTaiTime(const TaiTime &time)
{
    // Moves only the clock; the position in the spill cycle and the saved codes stay as they are.
    m_taiNs = time.sec * NsPerSecond + time.ns;
    writeWrRegisters();
}

TaiTime SimulatedYitKibBoard::taiTime() const
{
    TaiTime time;
    time.sec = m_taiNs / NsPerSecond;
    time.ns = quint32(m_taiNs % NsPerSecond);
    return time;
}

quint64 SimulatedYitKibBoard::nowCode() const
{
    return taiTime().toTimeCode();
}

void SimulatedYitKibBoard::setWrLink(bool linkUp, bool locked)
{
    m_wrLinkUp = linkUp;
    m_wrLocked = locked;
    writeWrRegisters();
}

SimulatedYitKibBoard::Timing SimulatedYitKibBoard::timing() const
{
    const SpillConfig spill = writtenConfig().spill;
    Timing t;
    t.preSpill = spill.auxValue5;
    t.startDelay = spill.auxValue1;
    t.spill = spill.auxValue3;
    // A non-zero auxValue6 caps the spill after multiplication by 1000: auxValue3 = 5000 with
    // auxValue6 = 3 gives 3000 ms. Zero means no cap.
    if (spill.auxValue6 > 0)
        t.spill = qMin<qint64>(t.spill, qint64(spill.auxValue6) * 1000);
    t.endDelay = spill.auxValue2;
    t.minSpill = spill.auxValue4;
    const qint64 busy = t.preSpill + t.startDelay + t.spill + t.endDelay;
    // Stretches a period too short for its phases: phases of 500, 100, 4000 and 200 ms need 4800,
    // so a configured 4000 becomes 4900. The pause before each spill is thus at least 100 ms.
    t.period = qMax<qint64>(spill.auxValue7, busy + MinBetweenSpillsMs);
    return t;
}

quint8 SimulatedYitKibBoard::phaseAt(qint64 cycleMs, const Timing &t) const
{
    // The cycle begins with the pause, and `edge` is moved on inside each condition, so the tests
    // have to stay in this order. With a period of 10000 and phases of 500, 100, 4000 and 200 ms,
    // the pause lasts to 5200, pre-spill to 5700, spill start to 5800 and the spill to 9800. A
    // phase of length 0 is passed over.
    qint64 edge = t.period - (t.preSpill + t.startDelay + t.spill + t.endDelay);
    if (cycleMs < edge)
        return SpillStatus::BetweenSpills;
    if (cycleMs < (edge += t.preSpill))
        return SpillStatus::PreSpill;
    if (cycleMs < (edge += t.startDelay))
        return SpillStatus::SpillStart;
    if (cycleMs < (edge += t.spill))
        return SpillStatus::InSpill;
    return SpillStatus::SpillEnd;
}

void SimulatedYitKibBoard::advance(qint64 ms)
{
    while (ms > 0) {
        // Read again for each step, because the registers may have changed. If the new period is
        // shorter than the position already reached, the cycle starts over.
        const Timing t = timing();
        if (m_cycleMs >= t.period)
            m_cycleMs = 0;
        // Up to the next edge of the cycle, so that every phase is entered in turn.
        const qint64 between = t.period - (t.preSpill + t.startDelay + t.spill + t.endDelay);
        const qint64 edges[] = {between, between + t.preSpill, between + t.preSpill + t.startDelay,
                                between + t.preSpill + t.startDelay + t.spill, t.period};
        qint64 next = t.period;
        // Takes the first edge strictly after the current position, so the step is at least 1 ms
        // and the loop ends. Edges that coincide are crossed together.
        for (qint64 edge : edges)
            if (edge > m_cycleMs) {
                next = edge;
                break;
            }
        const qint64 step = qMin(ms, next - m_cycleMs);
        // The step belongs to the phase held before it, so hits and spill time are booked before
        // the phase changes.
        count(step, m_phase == SpillStatus::InSpill);
        if (m_phase == SpillStatus::InSpill)
            m_spillElapsedMs += step;
        // Time has to move before enterPhase(), which stamps the new phase with the current time
        // code.
        m_taiNs += quint64(step) * 1000000ULL;
        m_cycleMs += step;
        ms -= step;
        if (m_cycleMs >= t.period)
            m_cycleMs = 0;
        const quint8 phase = phaseAt(m_cycleMs, t);
        if (phase != m_phase)
            enterPhase(phase);
    }
    writeWrRegisters();
}

void SimulatedYitKibBoard::enterPhase(quint8 phase)
{
    const quint64 code = nowCode();
    const quint8 old = m_phase;
    m_phase = phase;
    // Slot 0 takes the time of each phase change, slots 1 to 3 the latest pre-spill, spill start
    // and spill end.
    m_savedCodes[0] = code;
    if (phase == SpillStatus::PreSpill)
        m_savedCodes[1] = code;
    if (phase == SpillStatus::InSpill && old != SpillStatus::InSpill) {
        m_savedCodes[2] = code;
        m_spillStartCode = code;
        m_spillElapsedMs = 0;
    }
    if (old == SpillStatus::InSpill && phase != SpillStatus::InSpill) {
        m_savedCodes[3] = code;
        m_lastSpillMs = m_spillElapsedMs;
        // A spill shorter than the minimum still updates the last length but is not counted: with
        // a minimum of 1000, one of 800 ms leaves the count and the last spill code alone. The
        // code stored is that of the spill's start.
        if (m_spillElapsedMs >= timing().minSpill) {
            ++m_spillCount;
            m_lastSpillCode = m_spillStartCode;
        }
    }
}

double SimulatedYitKibBoard::triggerRateHz(bool inSpill) const
{
    const RcTrigConfig rc = writtenConfig().rcTrig;
    if (rc.auxWord2 == 0)
        return 0.0;
    return inSpill ? rc.auxReal1 : rc.auxReal3;
}

void SimulatedYitKibBoard::count(qint64 ms, bool inSpill)
{
    // Hits are counted only while the soft run is on; the spill cycle itself goes on without it.
    if (!(m_control & CONTROL_SOFT_RUN) || m_phyNch == 0)
        return;
    const double hits = triggerRateHz(inSpill) * double(ms) / 1000.0;
    QVector<double> &counts = m_hits[inSpill ? 0 : 1];
    // Channel ch sees (ch + 1) / channels of the trigger rate.
    for (int ch = 0; ch < m_phyNch; ++ch)
        counts[ch] += hits * (ch + 1) / m_phyNch;
}

SpillStatus SimulatedYitKibBoard::liveSpillStatus() const
{
    SpillStatus status;
    status.count = m_spillCount;
    // During a spill this is the time so far, afterwards the length of the last spill, counted or
    // not.
    status.curSpillTimeMs = quint32(m_phase == SpillStatus::InSpill ? m_spillElapsedMs : m_lastSpillMs);
    status.flags = m_phase;
    status.lastSpillTaiCode = m_lastSpillCode;
    return status;
}

PhysicalTriggerConfig SimulatedYitKibBoard::writtenConfig() const
{
    const quint16 base = physicalTriggerBase();
    // The register offsets are relative to the block, so the callback adds the base.
    return PT::configFromRegisters([this, base](quint16 offset) { return reg(quint16(base + offset)); }, m_phyNch);
}

BaseDevCountersMap SimulatedYitKibBoard::liveCounters() const
{
    const PhysicalTriggerConfig config = writtenConfig();
    BaseDevCounters input, reduced, errors;
    for (int ch = 0; ch < m_phyNch; ++ch) {
        const PhysicalTriggerChConfig &c = config.channels.at(ch);
        unsigned long long total = 0;
        for (int k = 0; k < CountersPerType; ++k) {
            // Hits pile up as fractions, since a short step may add less than one, and are rounded
            // down only here: 1000 Hz for 50 ms on 16 channels gives channel 0 3.125 hits, read as
            // 3.
            const auto hits = static_cast<unsigned long long>(std::floor(m_hits[k][ch]));
            input[k][ch] = hits;
            // The factor test keeps 0 out of the division; 1003 hits with a factor of 10 give 100.
            reduced[k][ch] = c.reducEn && c.reducFactor > 1 ? hits / c.reducFactor : hits;
            total += hits;
        }
        // Both error counts come from the channel's hits in and out of spills together: 4500 hits
        // give 4 before errors and 9 after errors.
        errors[0][ch] = c.beforeEn ? static_cast<unsigned long long>(total * BeforeErrorRate) : 0;
        errors[1][ch] = c.afterEn ? static_cast<unsigned long long>(total * AfterErrorRate) : 0;
    }
    return {{DevCountersTypes::Input, input},
            {DevCountersTypes::BeforeAfterErrors, errors},
            {DevCountersTypes::InputAfterReduction, reduced}};
}

void SimulatedYitKibBoard::onControlWritten(quint16 value)
{
    // Strobe and reset act on a 0 to 1 change, so the old value is saved before it is overwritten.
    // Writing the same bit again does nothing until it has been written as 0.
    const quint16 previous = m_control;
    m_control = value;
    setSoftRun(value & CONTROL_SOFT_RUN);
    if ((value & CONTROL_STROBE) && !(previous & CONTROL_STROBE))
        latchStatus();
    if ((value & CONTROL_RESET) && !(previous & CONTROL_RESET))
        factoryReset();
}

// Copies spill status and counters into registers and memory as one snapshot, which stays put
// while the simulation goes on, until the next strobe, clear or reset.
void SimulatedYitKibBoard::latchStatus()
{
    const quint16 base = physicalTriggerBase();
    const SpillStatus spill = liveSpillStatus();
    const auto setWords = [this](quint16 addr, quint64 value, int words) {
        for (int i = 0; i < words; ++i)
            setReg(quint16(addr + i), quint16(value >> (16 * i)));
    };
    setWords(quint16(base + PT::REG_SPILL_COUNT), spill.count, 2);
    setWords(quint16(base + PT::REG_SPILL_CUR_TIME), spill.curSpillTimeMs, 2);
    setReg(quint16(base + PT::REG_SPILL_FLAGS), spill.flags);
    setWords(quint16(base + PT::REG_SPILL_LAST_TAI), spill.lastSpillTaiCode, 4);

    const BaseDevCountersMap counters = liveCounters();
    QVector<quint32> words;
    // The memory runs by type, then counter, then channel, with two 32-bit words per value, low
    // word first. With 16 channels, type 1, counter 1, channel 3 starts at word (16 + 3) * 2 = 38.
    // A type that liveCounters() does not supply is filled with zeros, which keeps later tables in
    // place.
    for (int t = 1; t <= PT::TABLE_TYPES; ++t) {
        const BaseDevCounters table = counters.value(DevCountersTypes(t));
        for (int k = 0; k < CountersPerType; ++k)
            for (int ch = 0; ch < m_phyNch; ++ch) {
                const quint64 value = table.value(k).value(ch);
                words << quint32(value) << quint32(value >> 32);
            }
    }
    setMemBlock(CountersMemBase, words);
}

void SimulatedYitKibBoard::writeWrRegisters()
{
    const quint16 base = wrStatusBase();
    const auto setWords = [this](quint16 addr, quint64 value, int words) {
        for (int i = 0; i < words; ++i)
            setReg(quint16(addr + i), quint16(value >> (16 * i)));
    };
    quint16 status = 0;
    if (m_wrLinkUp)
        status |= WrStatusModule::STATUS_LINK_UP;
    if (m_wrLocked)
        status |= WrStatusModule::STATUS_LOCKED;
    setReg(quint16(base + WrStatusModule::REG_STATUS), status);
    setReg(quint16(base + WrStatusModule::REG_MODE), 1); // slave
    setWords(quint16(base + WrStatusModule::REG_TAI_SECONDS), m_taiNs / NsPerSecond, 4);
    // The part of a second is given in clock cycles, so anything below one cycle is cut off.
    setWords(quint16(base + WrStatusModule::REG_CYCLES), (m_taiNs % NsPerSecond) / TaiTime::CycleNs, 2);
    for (int i = 0; i < 4; ++i)
        setWords(quint16(base + WrStatusModule::REG_SAVED + 4 * i), m_savedCodes[i], 4);
}

void SimulatedYitKibBoard::factoryReset()
{
    ++m_resetCount;
    const quint16 base = physicalTriggerBase();
    // Writes a default configuration over the registers and clears the hits. Spill count, cycle
    // position, time and control word carry on.
    for (const tarnu::RegOp &op : PT::configWrites(PhysicalTriggerConfig(), m_phyNch))
        setReg(quint16(base + op.addr), op.data);
    clearCounters();
}

void SimulatedYitKibBoard::clearCounters()
{
    for (QVector<double> &counts : m_hits)
        counts.fill(0.0);
    // Without this latch, readers would see the old counts until the next strobe.
    latchStatus();
}
