/*
 * Default hooks that touch nothing and report success, so a module overrides only what it needs.
 */
#include "ModularBlockModule.h"

bool ModularBlockModule::writeModularConfig(const ModularDeviceConfig &, const ModularDeviceConfig &, bool)
{
    return true;
}

bool ModularBlockModule::readModularStatus(ModularDeviceStatus *)
{
    return true;
}
