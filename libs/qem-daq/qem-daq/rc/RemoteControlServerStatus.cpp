/*
 * Field-by-field equality, by which RemoteControlServer::updateStatus() recognises an unchanged
 * status.
 */
#include "RemoteControlServerStatus.h"

#include <lib-common/ValueEquality.h>

bool operator==(const RemoteControlServerStatus &a, const RemoteControlServerStatus &b)
{
    return qem::fieldsEqual(a, b);
}
