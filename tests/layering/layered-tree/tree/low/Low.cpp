/*
 * Doubles a value, then multiplies by baseValue(), which is 1.
 */
#include "Low.h"

#include <Base.h>

int low::doubled(int value)
{
    return 2 * value * baseValue();
}
