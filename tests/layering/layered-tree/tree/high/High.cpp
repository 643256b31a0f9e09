/*
 * Quadruples by calling low::doubled() twice: 1 becomes 2, then 4.
 */
#include "High.h"

#include <tree/low/Low.h>

int high::quadrupled(int value)
{
    return low::doubled(low::doubled(value));
}
