/*
 * Hands each caller the address of the same static object, which no caller may delete.
 */
#include "WoxGixConfigDispatcher.h"

WoxGixConfigDispatcher::~WoxGixConfigDispatcher() = default;

WoxGixConfigDispatcher *WoxGixConfigDispatcher::instance()
{
    static WoxGixConfigDispatcher dispatcher;
    return &dispatcher;
}
