#pragma once
// The real objects between discovery and a window: simulated boards announced by the process's
// discovery, a board dispatcher, a configuration dispatcher, and one board object per enabled
// board (connected through the dispatcher's host addresses, statuses to the window).

#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/config/ReadoutAppConfigDispatcher.h>
#include <qem-daq/core/ReadoutAppCore.h>
#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/discovery/DeviceDispatcher.h>
#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>
#include <qem-daq/router/ReadoutAppWindowWiring.h>
#include <qem-daq/router/ReadoutAppSignalRouter.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include <QPointer>

#include <map>
#include <memory>

struct SimulatedChain
{
    struct Board
    {
        std::unique_ptr<ModularDeviceStatus> status = std::make_unique<ModularDeviceStatus>();
        std::unique_ptr<ModularVuskDevice> device;
    };

    explicit SimulatedChain(const QList<DeviceIndex> &simulated, const QSet<DeviceId> &kinds)
    {
        for (const DeviceIndex &index : simulated) {
            SimulatedBoard *board = SimulatedBoardFactory::createGeneric(index);
            board->setTemperatures(41.5, 36.0);
            SimulatedBoardRegistry::instance().add(board);
        }
        devices.setDeviceIdFilter(kinds);
        router.setDeviceIdFilter(kinds);
        devices.subscribeDevices(&dispatcher);
        LldpDiscovery::instance()->subscribe_internal(&devices, kinds);
        router.configDispatcher = &dispatcher;
        router.deviceDispatcher = &devices;
        QObject::connect(&dispatcher, &BaseConfigDispatcher::configChanged, &dispatcher,
                         [this](const ConfigKey &, const BaseDeviceAppConfig &config) { followConfig(config); });
    }

    ~SimulatedChain()
    {
        boards.clear();
        SimulatedBoardRegistry::instance().clear();
    }

    // Wires the window the way the router's connect_MainWindow does.
    void attach(ReadoutAppMainWindow *window)
    {
        this->window = window;
        router.setReadoutAppMainWindow(window);
        connectReadoutAppMainWindow(router);
        followConfig(dispatcher.getAppConfigCache());
    }

    // A board object for every enabled board, none for the others (as a core's board set does).
    void followConfig(const BaseDeviceAppConfig &config)
    {
        const QSet<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled();
        for (auto it = boards.begin(); it != boards.end();)
            it = enabled.contains(it->first) ? std::next(it) : boards.erase(it);
        for (const DeviceIndex &index : enabled) {
            if (boards.count(index))
                continue;
            Board &board = boards[index];
            board.device = std::make_unique<ModularVuskDevice>(index, *board.status);
            board.device->setStatusPollInterval(100);
            ModularVuskDevice *device = board.device.get();
            devices.subscribeHostAddressUpdates(device);
            if (window)
                QObject::connect(device, &QtVuskDevice::statusUpdated, window, &ReadoutAppMainWindow::setStatus);
            devices.tryConnect(index);
        }
    }

    ReadoutAppConfigDispatcher dispatcher;
    DeviceDispatcher devices;
    ReadoutAppSignalRouter router;
    QPointer<ReadoutAppMainWindow> window;
    std::map<DeviceIndex, Board> boards;
};
