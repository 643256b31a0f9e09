#pragma once
// A simulated trigger/readout controller of experiment Yit (kind 0xE3): the control register at
// word 0x40 (soft run, status strobe, soft reset), the physical-trigger block with its settings, a
// spill cycle (phases, count, last-spill time), input counters that grow with the trigger rate while
// the soft run is on, the White Rabbit block with its saved time codes, temperatures and the event
// stream of the trigger-control block.
//
// The spill cycle follows the spill settings written to the board (defaults until then): a cycle of
// auxValue7 ms; pre-spill auxValue5 ms, spill start delay auxValue1 ms, spill auxValue3 ms (at most
// auxValue6 s), spill end delay auxValue2 ms, the rest between spills. A spill of at least
// auxValue4 ms is counted when it ends. The simulated clock moves with advance(), and in real time
// while the board is live.

#include "SimulatedBoard.h"

#include <lib-common/PhysicalTriggerStatus.h>
#include <lib-common/TaiTime.h>
#include <lib-common/TriggerBlocks.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QVector>

void registerSimulatedYitKibBoards();

class SimulatedYitKibBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    static constexpr DeviceId Kind = 0xE3;
    // Control register (absolute word address).
    static constexpr quint16 REG_CONTROL = 0x40;
    static constexpr quint16 CONTROL_RESET = 0x0001;
    static constexpr quint16 CONTROL_STROBE = 0x0002;
    static constexpr quint16 CONTROL_SOFT_RUN = 0x8000;
    // Byte addresses of the blocks.
    static constexpr quint64 TrigCtrlStatAddr = 0x1000;
    static constexpr quint64 PhysicalTriggerAddr = 0x4000;
    static constexpr quint64 WrStatusAddr = 0x6000;
    // Word address of the counter tables in the board's memory.
    static constexpr quint32 CountersMemBase = 0x10000;
    static constexpr int CountersPerType = 2;
    static constexpr int LiveTickMs = 100;
    static constexpr qint64 TaiMinusUtcSeconds = 37;

    explicit SimulatedYitKibBoard(const DeviceIndex &index, QObject *parent = nullptr, quint8 phyNch = 16,
                                  quint8 auxNch = 2);
    ~SimulatedYitKibBoard() override;

    quint16 physicalTriggerBase() const { return quint16(PhysicalTriggerAddr / 2); }
    quint16 wrStatusBase() const { return quint16(WrStatusAddr / 2); }
    quint8 phyNch() const { return m_phyNch; }

    // ---- the simulated clock and the spill cycle ----
    void setLive(bool live);
    bool isLive() const { return m_liveTimer.isActive(); }
    // Moves the clock on by ms, running the spill cycle and the counters.
    void advance(qint64 ms);
    void setTaiTime(const TaiTime &time);
    TaiTime taiTime() const;
    // The spill state now (the status registers show it as of the last strobe).
    SpillStatus liveSpillStatus() const;
    // Milliseconds into the current cycle.
    qint64 cycleTimeMs() const { return m_cycleMs; }
    // White Rabbit: link and lock (both up by default).
    void setWrLink(bool linkUp, bool locked);

    // ---- what the board object wrote ----
    quint16 control() const { return m_control; }
    int resetCount() const { return m_resetCount; }
    // The settings the block holds, read back from its registers (channel names are not kept).
    PhysicalTriggerConfig writtenConfig() const;
    // Live counts (the memory shows them as of the last strobe).
    BaseDevCountersMap liveCounters() const;

private:
    struct Timing
    {
        qint64 period = 0;
        qint64 preSpill = 0;
        qint64 startDelay = 0;
        qint64 spill = 0;
        qint64 endDelay = 0;
        qint64 minSpill = 0;
    };
    Timing timing() const;
    quint8 phaseAt(qint64 cycleMs, const Timing &t) const;
    void enterPhase(quint8 phase);
    void count(qint64 ms, bool inSpill);
    quint64 nowCode() const;
    void onControlWritten(quint16 value);
    void latchStatus();
    void writeWrRegisters();
    void factoryReset();
    void clearCounters();
    double triggerRateHz(bool inSpill) const;

    const quint8 m_phyNch;
    QTimer m_liveTimer;
    QElapsedTimer m_liveClock;
    qint64 m_liveLastMs = 0;

    quint64 m_taiNs = 0; // the simulated TAI clock
    qint64 m_cycleMs = 0;
    quint8 m_phase = SpillStatus::BetweenSpills;
    quint32 m_spillCount = 0;
    qint64 m_spillElapsedMs = 0;
    qint64 m_lastSpillMs = 0;
    quint64 m_spillStartCode = 0;
    quint64 m_lastSpillCode = 0;
    quint64 m_savedCodes[4] = {};
    bool m_wrLinkUp = true;
    bool m_wrLocked = true;

    quint16 m_control = 0;
    int m_resetCount = 0;
    // [counter][channel]: hits in spill (0) and out of spill (1), fractional until whole.
    QVector<QVector<double>> m_hits;
};
