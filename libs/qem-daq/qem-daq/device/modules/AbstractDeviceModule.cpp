/*
 * Supplies the default life-cycle steps of a module and lets a caller run them by name.
 */
#include "AbstractDeviceModule.h"

#include <QDebug>

AbstractDeviceModule::~AbstractDeviceModule() = default;

void AbstractDeviceModule::deinit()
{
    m_initialized = false;
}

void AbstractDeviceModule::post_init() {}

// The steps are virtual, so overrides run here too; only init can report its own failure.
bool AbstractDeviceModule::runCommand(const DeviceModuleCommand &command)
{
    if (command.name == QLatin1String("init"))
        return init();
    if (command.name == QLatin1String("deinit")) {
        deinit();
        return true;
    }
    if (command.name == QLatin1String("post_init")) {
        post_init();
        return true;
    }
    qDebug() << "Unknown module command:" << command.name;
    return false;
}
