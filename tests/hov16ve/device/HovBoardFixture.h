#pragma once
// A counter unit's board object connected to a simulated unit of kind 0xD8, for the board tests.

#include "HovDevice.h"

#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedHovBoard.h>

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

inline void registerHovTestTypes()
{
    qRegisterMetaType<DeviceIndex>("DeviceIndex");
    qRegisterMetaType<HovStatus>("HovStatus");
    qRegisterMetaType<HovDevHists>("HovDevHists");
    qRegisterMetaType<HovBuildParams>("HovBuildParams");
    qRegisterMetaType<HovCycleStatus>("HovCycleStatus");
    qRegisterMetaType<CalResult>("CalResult");
    qRegisterMetaType<ConfigKey>("ConfigKey");
}

struct HovBoardFixture
{
    DeviceIndex index;
    SimulatedHovBoard *sim = nullptr; // owned by the registry
    std::unique_ptr<HovDevice> dev;

    // setup runs on the simulated unit before the board object exists.
    explicit HovBoardFixture(quint64 serial, const std::function<void(SimulatedHovBoard &)> &setup = {},
                             bool withDac = true)
        : index(HovDevice::DeviceKind, serial)
    {
        sim = new SimulatedHovBoard(index, nullptr, withDac);
        sim->setComparatorNoise(0);
        if (setup)
            setup(*sim);
        SimulatedBoardRegistry::instance().add(sim);
        dev = std::make_unique<HovDevice>(index);
        dev->setReconnectInterval(10);
    }
    ~HovBoardFixture()
    {
        dev.reset();
        SimulatedBoardRegistry::instance().remove(index);
    }

    // Connects (which calibrates) with the histogram timer stopped, so that only the test's own
    // passes read histograms: the board counts as connected from before the calibration, and a
    // slow calibration would otherwise let the timer read before the test clears the journal.
    bool connect()
    {
        dev->getHistTimer()->stop();
        QSignalSpy connected(dev.get(), &QtVuskDevice::deviceConnected);
        dev->setHostAddress(index, QHostAddress(QHostAddress::LocalHost), 0);
        const bool ok = connected.count() > 0 || connected.wait(5000);
        return ok && dev->isConnected();
    }

    // A configuration key not used before in this test program.
    static ConfigKey nextKey()
    {
        static ConfigKey key = 100;
        return ++key;
    }

    // Hands the board the entry, made its own and enabled, under a new key; waits until it is written.
    bool apply(ModularDeviceConfig entry)
    {
        entry.index = index;
        entry.enabled = true;
        const ConfigKey key = nextKey();
        dev->setDeviceConfig(index, key, entry);
        return QTest::qWaitFor([&] { return dev->configCacheKey == key; }, 5000);
    }

    // One readout pass; the histograms it emitted (an empty optional when it emitted nothing).
    std::optional<HovDevHists> pass()
    {
        QSignalSpy spy(dev.get(), &HovDevice::histUpdated);
        dev->readHists();
        dev->getHistTimer()->stop();
        if (spy.isEmpty())
            return std::nullopt;
        return spy.first().at(1).value<HovDevHists>();
    }

    // The memory reads of the journal since the last clear, as (address, count).
    QList<QPair<quint32, quint32>> memReads() const
    {
        QList<QPair<quint32, quint32>> reads;
        for (const SimulatedBoard::JournalEntry &entry : sim->journal())
            if (entry.kind == SimulatedBoard::OpKind::MemRead)
                reads.append({entry.memAddress, entry.memCount});
        return reads;
    }

    // Writes in the journal to word addresses [first, first + count).
    int writesInto(quint16 first, int count) const
    {
        int writes = 0;
        for (const SimulatedBoard::JournalEntry &entry : sim->journal())
            for (const SimulatedBoard::JournalOp &op : entry.ops)
                if (op.mode == tarnu::OpMode::Write && op.addr >= first && op.addr < first + count)
                    ++writes;
        return writes;
    }
};
