/*
 * Chooses spin box parameters by column; 6 is tested first because it is also below 7.
 */
#include "HovHistDelegate.h"

SpinBoxParams HovHistDelegate::getParams(int column) const
{
    if (column == 6)
        return SpinBoxParams::channel();
    if (column < 7)
        return SpinBoxParams::lookUpTable();
    return SpinBoxParams::sliceTime();
}
