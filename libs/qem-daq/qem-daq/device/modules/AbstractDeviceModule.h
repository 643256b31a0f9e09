#pragma once
// Root of the register-block modules of a board.

#include "DeviceModuleCommand.h"

class AbstractDeviceModule
{
public:
    AbstractDeviceModule() = default;
    AbstractDeviceModule(const AbstractDeviceModule &) = delete;
    AbstractDeviceModule &operator=(const AbstractDeviceModule &) = delete;
    virtual ~AbstractDeviceModule();

    // Reads what the module needs from the board (build parameters); false when it cannot.
    virtual bool init() = 0;
    virtual void deinit();
    virtual void post_init();
    // "init", "deinit" and "post_init"; any other command is refused.
    virtual bool runCommand(const DeviceModuleCommand &command);

    bool isInitialized() const { return m_initialized; }

protected:
    void setInitialized(bool initialized) { m_initialized = initialized; }

private:
    bool m_initialized = false;
};
