/*
 * Holds the simulated boards in a map of guarded pointers and installs itself as the opener of bus
 * transports during static initialisation. A board enters through add and leaves through remove,
 * clear, replacement by another board of the same index, or its own deletion elsewhere. These
 * paths are arranged so that boardRemoved is emitted once for each board that leaves.
 */
#include "SimulatedBoardRegistry.h"

#include "SimulatedBoard.h"
#include "SimulatedBoardTransport.h"

#include <qem-daq/device/BusTransportOpener.h>

#include <QCoreApplication>

namespace {
BusTransport *openSimulatedTransport(const DeviceIndex &index, const QHostAddress &address)
{
    return SimulatedBoardRegistry::instance().openTransport(index, address);
}
// Board objects reach the simulated boards from the moment the library is loaded.
[[maybe_unused]] const bool transportOpenerInstalled = (setBusTransportOpener(&openSimulatedTransport), true);
} // namespace

SimulatedBoardRegistry &SimulatedBoardRegistry::instance()
{
    static SimulatedBoardRegistry registry;
    return registry;
}

SimulatedBoardRegistry::SimulatedBoardRegistry() = default;

SimulatedBoardRegistry::~SimulatedBoardRegistry()
{
    for (const QPointer<SimulatedBoard> &board : qAsConst(m_boards))
        delete board.data();
}

QList<DeviceIndex> SimulatedBoardRegistry::indexes() const
{
    return m_boards.keys();
}

QList<SimulatedBoard *> SimulatedBoardRegistry::boards() const
{
    QList<SimulatedBoard *> result;
    for (const QPointer<SimulatedBoard> &board : m_boards)
        if (board)
            result.append(board.data());
    return result;
}

SimulatedBoard *SimulatedBoardRegistry::board(const DeviceIndex &index) const
{
    // An unknown index yields a default QPointer, so the result is null for it just as for a board
    // already deleted.
    return m_boards.value(index).data();
}

void SimulatedBoardRegistry::add(SimulatedBoard *board)
{
    if (!board)
        return;
    // Boards own timers: they go with the application, not with the static registry.
    if (!m_watchingApp && QCoreApplication::instance()) {
        m_watchingApp = true;
        connect(QCoreApplication::instance(), &QObject::destroyed, this, [this] {
            clear();
            // Lets a later application object be watched in its turn.
            m_watchingApp = false;
        });
    }
    const DeviceIndex index = board->index();
    if (SimulatedBoard *old = m_boards.value(index).data(); old && old != board) {
        // The entry goes before the delete, so the destroyed handler finds nothing under this
        // index and does not emit boardRemoved a second time.
        m_boards.remove(index);
        delete old;
        emit boardRemoved(index);
    }
    board->setParent(nullptr);
    m_boards.insert(index, board);
    connect(board, &SimulatedBoard::onlineChanged, this, &SimulatedBoardRegistry::boardOnlineChanged);
    connect(board, &QObject::destroyed, this, [this, index] {
        // The guarded pointer is already null when destroyed is emitted. A live pointer under this
        // index belongs to another board and must stay.
        if (m_boards.contains(index) && !m_boards.value(index)) {
            m_boards.remove(index);
            emit boardRemoved(index);
        }
    });
    emit boardAdded(index);
}

void SimulatedBoardRegistry::remove(const DeviceIndex &index)
{
    const auto it = m_boards.find(index);
    if (it == m_boards.end())
        return;
    SimulatedBoard *board = it->data();
    m_boards.erase(it);
    delete board;
    emit boardRemoved(index);
}

void SimulatedBoardRegistry::clear()
{
    // Works on a copy of the keys, since remove changes the map.
    const QList<DeviceIndex> all = m_boards.keys();
    for (const DeviceIndex &index : all)
        remove(index);
}

BusTransport *SimulatedBoardRegistry::openTransport(const DeviceIndex &index, const QHostAddress &address) const
{
    if (!address.isLoopback())
        return nullptr;
    SimulatedBoard *simulated = board(index);
    if (!simulated || !simulated->isOnline())
        return nullptr;
    return new SimulatedBoardTransport(simulated);
}
