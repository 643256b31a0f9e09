/*
 * Ties a module's initialised state to its bus having a self-description record and passing the
 * base class's own access check.
 */
#include "SdbDeviceModule.h"

bool SdbDeviceModule::isBusAccessible() const
{
    return getBus().hasSdbRecord() && AbstractEasyDeviceModule::isBusAccessible();
}

void SdbDeviceModule::deinit()
{
    AbstractEasyDeviceModule::deinit();
}

void SdbDeviceModule::post_init() {}

bool SdbDeviceModule::init_impl()
{
    const bool ok = isBusAccessible();
    setInitialized(ok);
    return ok;
}
