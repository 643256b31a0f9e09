/*
 * Makes simulated boards visible to discovery as if they had announced themselves. A static
 * initializer registers the factory with LldpDiscovery before main() runs, and start() then links
 * the source to the board registry and its timer. New boards, boards coming online and timer
 * rounds all go through announceBoard(), which emits only for a board that is online.
 */
#include "SimulationLldpSource.h"

#include <qem-daq/discovery/LldpDiscovery.h>
#include <qem-daq/sim/SimulatedBoard.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

namespace {
LldpDiscoverySource *createSimulationSource()
{
    return new SimulationLldpSource;
}
// The process's discovery hears the simulated boards.
[[maybe_unused]] const bool sourceRegistered = (LldpDiscovery::addProcessSource(&createSimulationSource), true);
} // namespace

SimulationLldpSource::SimulationLldpSource(QObject *parent) : LldpDiscoverySource(parent)
{
    announceTimer.setInterval(announceIntervalMs);
    connect(&announceTimer, &QTimer::timeout, this, &SimulationLldpSource::announceAll);
}

void SimulationLldpSource::start()
{
    auto &registry = SimulatedBoardRegistry::instance();
    connect(&registry, &SimulatedBoardRegistry::boardAdded, this, &SimulationLldpSource::announceBoard);
    connect(&registry, &SimulatedBoardRegistry::boardOnlineChanged, this,
            [this](const DeviceIndex &index, bool online) {
                // Going offline sends nothing; the board is just left out of later rounds.
                if (online)
                    announceBoard(index);
            });
    announceTimer.start();
    // The boards made before discovery started are heard on the next pass of the event loop.
    QMetaObject::invokeMethod(this, &SimulationLldpSource::announceAll, Qt::QueuedConnection);
}

LldpInfo SimulationLldpSource::lldpInfoOf(const SimulatedBoard &board)
{
    LldpInfo info;
    info.index = board.index();
    info.hostAddress = board.hostAddress();
    info.port = board.port();
    info.systemName = board.systemName();
    info.firmwareVersion = board.firmwareVersion();
    // The lifetime of 6 s covers six announce intervals of 1 s, so one late round does not let it
    // run out.
    info.ttl = ttlSeconds;
    return info;
}

void SimulationLldpSource::announceBoard(const DeviceIndex &index)
{
    // The board is looked up afresh by index, so one that has left the registry is skipped.
    const SimulatedBoard *board = SimulatedBoardRegistry::instance().board(index);
    if (board != nullptr && board->isOnline())
        emit announced(lldpInfoOf(*board));
}

void SimulationLldpSource::announceAll()
{
    for (const DeviceIndex &index : SimulatedBoardRegistry::instance().indexes())
        announceBoard(index);
}
