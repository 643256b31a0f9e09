#pragma once
// The status blocks that only the counter and histogram units report: DDR3 stream FIFO, inputs,
// gate cycle counters and histogram channels. Member order and widths are part of the layout.

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMetaType>
#include <QVector>

struct Ddr3StreamFifoStatus
{
    quint16 status = 0;
    quint32 usedWords = 0;     // current fill
    quint32 maxUsedWords = 0;  // highest fill since the last read
    quint32 overflowCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Ddr3StreamFifoStatus, status), QEM_FIELD(Ddr3StreamFifoStatus, usedWords),
                                 QEM_FIELD(Ddr3StreamFifoStatus, maxUsedWords),
                                 QEM_FIELD(Ddr3StreamFifoStatus, overflowCount));
    }
};
QEM_RECORD_EQUALITY(Ddr3StreamFifoStatus)

// One count-enable input of a unit.
struct HovCeInputRecord
{
    static constexpr quint16 FLAG_STATE = 0x0001;

    quint16 flags = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HovCeInputRecord, flags)); }
};
QEM_RECORD_EQUALITY(HovCeInputRecord)

struct HovInputStatus
{
    quint32 status = 0;
    quint16 flags = 0;
    quint16 chStates = 0; // bit n: state of input channel n
    QVector<HovCeInputRecord> ceInputs;

    // One count-enable state per input, input 0 first.
    QVector<bool> ceInputStates() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovInputStatus, status), QEM_FIELD(HovInputStatus, flags),
                                 QEM_FIELD(HovInputStatus, chStates), QEM_FIELD(HovInputStatus, ceInputs));
    }
};
QEM_RECORD_EQUALITY(HovInputStatus)

// A gate time as the tables show it: seconds since the epoch, and whether the board recorded it.
struct HovGateTime
{
    double seconds = 0;
    bool valid = false;
};

struct HovGateStatus
{
    static constexpr quint8 TIME_START_VALID = 0x01;
    static constexpr quint8 TIME_END_VALID = 0x02;

    quint32 activeGateCnt = 0;
    quint32 fullGateCnt = 0;
    quint64 lastStartNs = 0; // ns since the epoch
    quint64 lastEndNs = 0;   // ns since the epoch
    quint8 timeFlags = 0;
    quint32 gateCnt = 0;
    qint64 curGateTime = 0; // ns into the current gate
    quint8 gateOpen = 0;
    qint64 cyclePeriod = 0; // ns
    quint8 cyclePeriodValid = 0;

    HovGateTime lastGateStart() const;
    HovGateTime lastGateEnd() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovGateStatus, activeGateCnt), QEM_FIELD(HovGateStatus, fullGateCnt),
                                 QEM_FIELD(HovGateStatus, lastStartNs), QEM_FIELD(HovGateStatus, lastEndNs),
                                 QEM_FIELD(HovGateStatus, timeFlags), QEM_FIELD(HovGateStatus, gateCnt),
                                 QEM_FIELD(HovGateStatus, curGateTime), QEM_FIELD(HovGateStatus, gateOpen),
                                 QEM_FIELD(HovGateStatus, cyclePeriod), QEM_FIELD(HovGateStatus, cyclePeriodValid));
    }
};
QEM_RECORD_EQUALITY(HovGateStatus)

struct HovCycleStatus
{
    quint64 curStates = 0; // bit h: the gate of histogram h is active now
    QVector<HovGateStatus> gates; // one per histogram id

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovCycleStatus, curStates), QEM_FIELD(HovCycleStatus, gates));
    }
};
QEM_RECORD_EQUALITY(HovCycleStatus)

struct HovHistChStatus
{
    quint32 state = 0;
    quint32 slicesWritten = 0; // plot slices written in the current gate

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovHistChStatus, state), QEM_FIELD(HovHistChStatus, slicesWritten));
    }
};
QEM_RECORD_EQUALITY(HovHistChStatus)

struct HovHistStatus
{
    QVector<HovHistChStatus> channels; // one per histogram id

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HovHistStatus, channels)); }
};
QEM_RECORD_EQUALITY(HovHistStatus)

Q_DECLARE_METATYPE(Ddr3StreamFifoStatus)
Q_DECLARE_METATYPE(HovInputStatus)
Q_DECLARE_METATYPE(HovGateStatus)
Q_DECLARE_METATYPE(HovCycleStatus)
Q_DECLARE_METATYPE(HovHistStatus)
