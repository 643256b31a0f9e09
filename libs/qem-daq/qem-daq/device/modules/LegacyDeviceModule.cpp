/*
 * Marks the module initialized without reading a register, so init succeeds unconditionally.
 */
#include "LegacyDeviceModule.h"

bool LegacyDeviceModule::init()
{
    setInitialized(true);
    return true;
}
