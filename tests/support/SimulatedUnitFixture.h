#pragma once
// A board object of class Device connected to a simulated board of class Sim that the test made:
// the simulated board joins the process's registry for the fixture's life, the board object polls
// its status only when the test asks.

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

template <class Device, class Sim = SimulatedBoard>
struct SimulatedUnitFixture
{
    // Takes the simulated board (the registry owns it from here).
    explicit SimulatedUnitFixture(Sim *simulated) : index(simulated->index()), sim(simulated)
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
    SimulatedUnitFixture(const SimulatedUnitFixture &) = delete;
    SimulatedUnitFixture &operator=(const SimulatedUnitFixture &) = delete;

    bool connect(int timeoutMs = 5000)
    {
        QSignalSpy connected(device.get(), &QtVuskDevice::deviceConnected);
        device->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        return connected.wait(timeoutMs);
    }

    // Hands the board the entry as it is and waits until its write under `key` completed.
    bool deliverAsIs(const ModularDeviceConfig &entry, ConfigKey key, int timeoutMs = 5000)
    {
        device->setDeviceConfig(index, key, entry);
        return QTest::qWaitFor([&] { return device->configCacheKey == std::optional<ConfigKey>(key); }, timeoutMs);
    }

    // The same for an entry made this board's and enabled.
    bool deliver(ModularDeviceConfig entry, ConfigKey key, int timeoutMs = 5000)
    {
        entry.index = index;
        entry.enabled = true;
        return deliverAsIs(entry, key, timeoutMs);
    }

    DeviceIndex index;
    Sim *sim;
    std::unique_ptr<Device> device;
};
