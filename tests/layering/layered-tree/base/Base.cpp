/*
 * Supplies the factor 1 that low::doubled() multiplies by.
 */
#include "Base.h"

int baseValue()
{
    return 1;
}
