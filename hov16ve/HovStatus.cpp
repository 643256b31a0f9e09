/*
 * Two statuses are equal when the framework part and each family block match.
 */
#include "HovStatus.h"

bool operator==(const HovStatus &a, const HovStatus &b)
{
    // Without the casts this operator would call itself.
    return static_cast<const ModularDeviceStatus &>(a) == static_cast<const ModularDeviceStatus &>(b)
        && qem::valueEqual(a.ddr3StreamFifoStatus, b.ddr3StreamFifoStatus)
        && qem::valueEqual(a.inputStatus, b.inputStatus) && qem::valueEqual(a.cycleStatus, b.cycleStatus)
        && qem::valueEqual(a.histStatus, b.histStatus);
}
