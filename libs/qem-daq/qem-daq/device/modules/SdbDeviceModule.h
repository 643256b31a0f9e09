#pragma once
// A module found through the board's self-description. Built on an interface without a record (the
// board does not list the block) it exists, but every register operation fails untouched.

#include "AbstractEasyDeviceModule.h"
#include <qem-daq/device/QemSdbIds.h>

#include <QList>

class SdbDeviceModule : public AbstractEasyDeviceModule
{
public:
    using AbstractEasyDeviceModule::AbstractEasyDeviceModule;

    bool isBusAccessible() const override;
    // These two only forward to the base; kept for the modules that expect them here.
    void deinit() override;
    void post_init() override;

protected:
    // Marks the module initialised when the board lists it; the modules' init() starts with it.
    bool init_impl();
};
