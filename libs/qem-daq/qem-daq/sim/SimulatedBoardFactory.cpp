/*
 * Keeps one process-wide table from device kind to maker and builds boards from it, falling back
 * to a generic board. The simulate option is parsed into indexes first, then a board is created
 * for each and handed to SimulatedBoardRegistry, which owns it from then on. A kind has to be
 * registered before its boards are created, because the table is read at that moment.
 */
#include "SimulatedBoardFactory.h"

#include <qem-daq/options/SimulateOption.h>
#include "SimulatedBoard.h"
#include "SimulatedBoardRegistry.h"
#include "SimulationConsole.h"

#include <qem-daq/options/FrameworkOptions.h>

#include <QCoreApplication>
#include <QHash>

namespace {

QHash<int, SimulatedBoardFactory::Maker> &makers()
{
    // Built on first use, so registerKind also works from static initialisers in other sources,
    // whatever order they run in.
    static QHash<int, SimulatedBoardFactory::Maker> table;
    return table;
}

} // namespace

void SimulatedBoardFactory::registerKind(DeviceId kind, Maker maker)
{
    // A second registration of the same kind replaces the first maker.
    makers().insert(kind, std::move(maker));
}

bool SimulatedBoardFactory::hasKind(DeviceId kind)
{
    return makers().contains(kind);
}

SimulatedBoard *SimulatedBoardFactory::create(const DeviceIndex &index)
{
    const auto it = makers().constFind(index.deviceId);
    // An empty maker, or one that returns null, falls through to the generic board, so the result
    // is never null.
    if (it != makers().constEnd() && *it)
        if (SimulatedBoard *board = (*it)(index))
            return board;
    return createGeneric(index);
}

SimulatedBoard *SimulatedBoardFactory::createGeneric(const DeviceIndex &index)
{
    auto *board = new SimulatedBoard(index);
    board->addTrigCtrlStatBlock(GenericTrigCtrlStatAddr, 16);
    board->addWaveBlcBlock(GenericWaveBlcAddr, 16);
    board->addAd5328Block(GenericAd5328Addr, 2);
    return board;
}

std::optional<QList<DeviceIndex>> SimulatedBoardFactory::createSimulatedBoards(const QString &option,
                                                                               DeviceId firstKind, QString *error)
{
    // Kind 0 means that no kind was given and becomes an empty list.
    return createSimulatedBoards(option, firstKind == 0 ? QList<DeviceId>() : QList<DeviceId>{firstKind}, error);
}

std::optional<QList<DeviceIndex>> SimulatedBoardFactory::createSimulatedBoards(const QString &option,
                                                                               const QList<DeviceId> &kinds,
                                                                               QString *error)
{
    const std::optional<QList<DeviceIndex>> boards = parseSimulateOption(option, kinds, error);
    if (!boards)
        return std::nullopt;
    for (const DeviceIndex &index : *boards)
        SimulatedBoardRegistry::instance().add(create(index));
    // A program run on simulated boards can take them off the network and back from its input.
    if (QCoreApplication::instance() && FrameworkOptions::instance().simulated())
        SimulationConsole::instance();
    return boards;
}
