#pragma once
// Which operator controls the run state allows: Start only in Ready and Stop only in Running, both
// only while no run-control peer is in charge; configuration editors in Error and Ready (in every
// state with --edit-any-state); calibration only in Ready, and not while a peer is in charge.

#include <qem-daq/fsm/FsmState.h>

struct ControlPermissions
{
    bool start = false;
    bool stop = false;
    bool edit = false;
    bool calibrate = false;
};

ControlPermissions controlPermissionsFor(FsmState state, bool remoteControlActive, bool editAnyState);

inline bool operator==(const ControlPermissions &a, const ControlPermissions &b)
{
    return a.start == b.start && a.stop == b.stop && a.edit == b.edit && a.calibrate == b.calibrate;
}
inline bool operator!=(const ControlPermissions &a, const ControlPermissions &b)
{
    return !(a == b);
}
