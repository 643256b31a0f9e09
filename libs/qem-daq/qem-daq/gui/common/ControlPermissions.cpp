/*
 * Works out the four permissions from the arguments alone, keeping no state; edit ignores
 * remoteControlActive, so a caller that needs only edit may pass false.
 */
#include "ControlPermissions.h"

ControlPermissions controlPermissionsFor(FsmState state, bool remoteControlActive, bool editAnyState)
{
    ControlPermissions permissions;
    permissions.start = state == FsmState::Ready && !remoteControlActive;
    permissions.stop = state == FsmState::Running && !remoteControlActive;
    permissions.edit = editAnyState || state == FsmState::Error || state == FsmState::Ready;
    permissions.calibrate = state == FsmState::Ready && !remoteControlActive;
    return permissions;
}
