/*
 * Uses the threshold spin box parameters for whatever column is asked.
 */
#include "HovThresholdDelegate.h"

SpinBoxParams HovThresholdDelegate::getParams(int) const
{
    return SpinBoxParams::threshold();
}
