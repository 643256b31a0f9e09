/*
 * Names a spill phase. The flags byte must be masked first: 0x24 gives "Phase 36", while its low
 * five bits, 4, give "In spill".
 */
#include "PhysicalTriggerStatus.h"

QString SpillStatus::phaseName(quint8 phase)
{
    switch (phase) {
    case NoCycle:
        return QStringLiteral("No cycle");
    case BetweenSpills:
        return QStringLiteral("Between spills");
    case PreSpill:
        return QStringLiteral("Pre-spill");
    case SpillStart:
        return QStringLiteral("Spill start");
    case InSpill:
        return QStringLiteral("In spill");
    case SpillEnd:
        return QStringLiteral("Spill end");
    default:
        return QStringLiteral("Phase %1").arg(phase);
    }
}
