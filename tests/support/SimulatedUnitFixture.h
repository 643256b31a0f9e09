#pragma once
// A board object of class Device connected to a simulated board that the test made: the simulated
// board joins the process's registry for the fixture's life, the board object polls its status
// only when the test asks.

#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QHostAddress>
#include <QSignalSpy>

#include <memory>

template <class Device>
struct SimulatedUnitFixture
{
    // Takes the simulated board (the registry owns it from here).
    explicit SimulatedUnitFixture(SimulatedBoard *simulated) : index(simulated->index()), sim(simulated)
    {
        SimulatedBoardRegistry::instance().add(sim);
        device = std::make_unique<Device>(index);
        device->setStatusPollInterval(3600 * 1000);
    }
    ~SimulatedUnitFixture()
    {
        device.reset();
        SimulatedBoardRegistry::instance().remove(index);
    }
    bool connect()
    {
        QSignalSpy connected(device.get(), &QtVuskDevice::deviceConnected);
        device->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        return connected.wait(2000);
    }

    DeviceIndex index;
    SimulatedBoard *sim;
    std::unique_ptr<Device> device;
};
