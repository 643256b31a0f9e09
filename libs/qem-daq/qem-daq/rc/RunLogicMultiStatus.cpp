/*
 * Works out from the configured limits, the elapsed time and the event count how far a run has
 * come. Evaluation keeps no state, so equal inputs give equal statuses.
 */
#include "RunLogicMultiStatus.h"

#include <lib-common/TriggerBlocks.h>
#include <lib-common/ValueEquality.h>

bool RunLogicMultiStatus::allFinished() const
{
    if (!armed || (!time.enabled && !count.enabled))
        return false;
    // Each enabled limit must be reached; a disabled one does not hold the result back.
    return (!time.enabled || time.finished) && (!count.enabled || count.finished);
}

bool operator==(const RunLogicStatus &a, const RunLogicStatus &b)
{
    return qem::fieldsEqual(a, b);
}

bool operator==(const RunLogicMultiStatus &a, const RunLogicMultiStatus &b)
{
    return qem::fieldsEqual(a, b);
}

RunLogicMultiStatus evaluateRunLogic(const RunLogicConfig &config, bool armed, qint64 elapsedMs, quint64 events)
{
    RunLogicMultiStatus status;
    status.armed = armed;

    // A limit of 0 counts as disabled, otherwise the run would be finished at once.
    status.time.enabled = config.timeLimitEn != 0 && config.timeLimit != 0;
    status.time.limit = config.timeLimit;
    status.count.enabled = config.countLimitEn != 0 && config.countLimit != 0;
    status.count.limit = config.countLimit;
    if (!armed)
        return status;

    const quint64 elapsed = elapsedMs > 0 ? quint64(elapsedMs) : 0;
    status.time.value = elapsed / 1000;
    // Compared in milliseconds: with a limit of 10, 9999 ms shows 9 and is unfinished, 10000 ms
    // finishes.
    status.time.finished = status.time.enabled && elapsed >= quint64(config.timeLimit) * 1000;
    status.count.value = events;
    status.count.finished = status.count.enabled && events >= config.countLimit;
    return status;
}

static void registerRunLogicTypes()
{
    qRegisterMetaType<RunLogicStatus>("RunLogicStatus");
    qRegisterMetaType<RunLogicMultiStatus>("RunLogicMultiStatus");
}
Q_CONSTRUCTOR_FUNCTION(registerRunLogicTypes)
