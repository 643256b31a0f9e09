/*
 * Unpacks raw flag words and nanosecond times into booleans and seconds.
 */
#include "HovStatusBlocks.h"

QVector<bool> HovInputStatus::ceInputStates() const
{
    QVector<bool> states;
    states.reserve(ceInputs.size());
    for (const HovCeInputRecord &input : ceInputs)
        states.append(input.flags & HovCeInputRecord::FLAG_STATE);
    return states;
}

HovGateTime HovGateStatus::lastGateStart() const
{
    // The seconds are filled in even when the flag is clear, so check valid before using them.
    return {lastStartNs * 1e-9, bool(timeFlags & TIME_START_VALID)};
}

HovGateTime HovGateStatus::lastGateEnd() const
{
    return {lastEndNs * 1e-9, bool(timeFlags & TIME_END_VALID)};
}
