/*
 * Takes a snapshot of the gate states and of each gate's counters and times. Nothing is cached:
 * every readStatus() first reads the gate count, then fetches the state words and all gate records
 * in one batch and unpacks them. The overload without arguments wraps the pointer one and turns
 * failure into an empty optional.
 */
#include "HovCycleCountersModule.h"

#include "HovRegWords.h"

bool HovCycleCountersModule::init()
{
    return init_impl();
}

bool HovCycleCountersModule::readStatus(HovCycleStatus *status) const
{
    quint16 nGates = 0;
    if (!regRead16(REG_NGATES, &nGates))
        return false;
    // The limit bounds the buffer whatever the register reports: at most 4 + 64 * 32 = 2052 words.
    const int n = qMin(int(nGates), MAX_GATES);
    QVector<quint16> words(4 + n * GATE_RECORD_WORDS);
    tarnu::RegOpVector ops;
    hovregs::appendReads(ops, REG_CUR_STATES, 4, words, 0);
    hovregs::appendReads(ops, REG_GATES, n * GATE_RECORD_WORDS, words, 4);
    if (!regOpExecRebased(ops))
        return false;
    // A null pointer is allowed and makes the call a pure check that the registers can be read. On
    // failure the caller's structure is left untouched.
    if (!status)
        return true;
    status->curStates = hovregs::combine(words, 0, 4);
    status->gates.resize(n);
    for (int g = 0; g < n; ++g) {
        // Records follow the four state words. Gate 1 starts at 4 + 32 = 36, so its last start
        // time is taken from words 40 to 43.
        const int at = 4 + g * GATE_RECORD_WORDS;
        HovGateStatus &gate = status->gates[g];
        gate.activeGateCnt = quint32(hovregs::combine(words, at + GATE_ACTIVE_CNT, 2));
        gate.fullGateCnt = quint32(hovregs::combine(words, at + GATE_FULL_CNT, 2));
        gate.lastStartNs = hovregs::combine(words, at + GATE_LAST_START, 4);
        gate.lastEndNs = hovregs::combine(words, at + GATE_LAST_END, 4);
        gate.timeFlags = quint8(words[at + GATE_TIME_FLAGS]);
        gate.gateCnt = quint32(hovregs::combine(words, at + GATE_CNT, 2));
        gate.curGateTime = qint64(hovregs::combine(words, at + GATE_CUR_TIME, 4));
        gate.gateOpen = quint8(words[at + GATE_OPEN]);
        gate.cyclePeriod = qint64(hovregs::combine(words, at + GATE_CYCLE_PERIOD, 4));
        gate.cyclePeriodValid = quint8(words[at + GATE_CYCLE_PERIOD_VALID]);
    }
    return true;
}

std::optional<HovCycleStatus> HovCycleCountersModule::readStatus() const
{
    HovCycleStatus status;
    if (!readStatus(&status))
        return std::nullopt;
    return status;
}
