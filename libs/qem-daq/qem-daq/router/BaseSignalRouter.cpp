/*
 * Runs a program's wiring steps in a fixed order; each step is an empty virtual function that a
 * derived router fills in.
 */
#include "BaseSignalRouter.h"

BaseSignalRouter::BaseSignalRouter() = default;
BaseSignalRouter::~BaseSignalRouter() = default;

void BaseSignalRouter::setDeviceIdFilter(const QSet<DeviceId> &kinds)
{
    deviceIdFilter = kinds;
}

void BaseSignalRouter::connectAll() const
{
    // Direct receivers of one signal are called in the order they were connected, so moving a step
    // can change who hears first.
    connect_Core();
    connect_FSM();
    connect_ConfigurationDispatcher();
    connect_deviceDispatcher();
    connect_RemoteControlServer();
    connect_PnpServer();
    connect_MainWindow();
    connect_deviceCommander();
    connect_EvNumChecker();
}

void BaseSignalRouter::connect_FSM() const {}
void BaseSignalRouter::connect_MainWindow() const {}
void BaseSignalRouter::connect_PnpServer() const {}
void BaseSignalRouter::connect_RemoteControlServer() const {}
void BaseSignalRouter::connect_ConfigurationDispatcher() const {}
void BaseSignalRouter::connect_Core() const {}
// Not run by connectAll(), because it needs a particular board and companion.
void BaseSignalRouter::connect_device(const DravnetVuskDevGlobal *, const ModularVuskDevice *) const {}
void BaseSignalRouter::connect_deviceCommander() const {}
void BaseSignalRouter::connect_deviceDispatcher() const {}
void BaseSignalRouter::connect_EvNumChecker() const {}
