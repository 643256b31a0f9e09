#pragma once
// The physical-trigger part of a trigger/readout controller's status: its spill status and its
// counter tables.

#include "ConfigBlocksEquality.h"
#include "DevCounters.h"
#include "FieldList.h"
#include "TaiTime.h"

#include <QMetaType>
#include <QString>

struct SpillStatus
{
    // The phase of the spill cycle (low five bits of flags).
    enum Phase : quint8 {
        NoCycle = 0,
        BetweenSpills = 1,
        PreSpill = 2,
        SpillStart = 3,
        InSpill = 4,
        SpillEnd = 5,
    };
    static constexpr quint8 PhaseMask = 0x1F;

    quint32 count = 0;          // spills counted by the board
    quint32 curSpillTimeMs = 0; // in a spill: since its start; else the length of the last one
    quint8 flags = 0;
    quint64 lastSpillTaiCode = 0; // time code of the last spill's start

    quint8 phase() const { return flags & PhaseMask; }
    TaiTime lastSpillTai() const { return TaiTime::fromTimeCode(lastSpillTaiCode); }
    // "In spill", "Between spills", ... ("Phase <n>" for a phase without a name).
    static QString phaseName(quint8 phase);

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SpillStatus, count), QEM_FIELD(SpillStatus, curSpillTimeMs),
                                 QEM_FIELD(SpillStatus, flags), QEM_FIELD(SpillStatus, lastSpillTaiCode));
    }
};
QEM_RECORD_EQUALITY(SpillStatus)

struct PhysicalTriggerStatus
{
    SpillStatus spillStatus;
    BaseDevCountersMap counters;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(PhysicalTriggerStatus, spillStatus),
                                 QEM_FIELD(PhysicalTriggerStatus, counters));
    }
};
QEM_RECORD_EQUALITY(PhysicalTriggerStatus)

Q_DECLARE_METATYPE(SpillStatus)
Q_DECLARE_METATYPE(PhysicalTriggerStatus)
