#pragma once
// Progress of a run against its stop conditions (the run logic of the common configuration): a
// time limit in seconds and an event-count limit. A limit counts only when it is switched on and
// not 0; a run has finished when at least one limit counts and every limit that counts is reached.

#include <lib-common/FieldList.h>

#include <QMetaType>

struct RunLogicConfig;

struct RunLogicStatus
{
    bool enabled = false;  // switched on with a limit other than 0
    quint64 limit = 0;
    quint64 value = 0;     // seconds elapsed, or events counted, in this run
    bool finished = false; // enabled and reached in this run

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RunLogicStatus, enabled), QEM_FIELD(RunLogicStatus, limit),
                                 QEM_FIELD(RunLogicStatus, value), QEM_FIELD(RunLogicStatus, finished));
    }
};

struct RunLogicMultiStatus
{
    bool armed = false; // a run is in progress
    RunLogicStatus time;
    RunLogicStatus count;

    bool allFinished() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RunLogicMultiStatus, armed), QEM_FIELD(RunLogicMultiStatus, time),
                                 QEM_FIELD(RunLogicMultiStatus, count));
    }
};

bool operator==(const RunLogicStatus &a, const RunLogicStatus &b);
inline bool operator!=(const RunLogicStatus &a, const RunLogicStatus &b)
{
    return !(a == b);
}
bool operator==(const RunLogicMultiStatus &a, const RunLogicMultiStatus &b);
inline bool operator!=(const RunLogicMultiStatus &a, const RunLogicMultiStatus &b)
{
    return !(a == b);
}

// The status of a run `elapsedMs` into it with `events` counted; not armed: nothing counted.
RunLogicMultiStatus evaluateRunLogic(const RunLogicConfig &config, bool armed, qint64 elapsedMs, quint64 events);

Q_DECLARE_METATYPE(RunLogicStatus)
Q_DECLARE_METATYPE(RunLogicMultiStatus)
