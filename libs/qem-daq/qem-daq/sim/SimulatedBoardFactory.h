#pragma once
// Makes the simulated board of a kind: a program registers its family's boards; a kind without a
// factory gets a generic board with the framework's blocks (trigger control, baseline correction,
// threshold DACs).

#include <lib-common/DeviceIndex.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class SimulatedBoard;

class SimulatedBoardFactory
{
public:
    using Maker = std::function<SimulatedBoard *(const DeviceIndex &)>;

    static void registerKind(DeviceId kind, Maker maker);
    static bool hasKind(DeviceId kind);
    static SimulatedBoard *create(const DeviceIndex &index);
    static SimulatedBoard *createGeneric(const DeviceIndex &index);

    // Parses --simulate, creates the boards and registers them; empty with *error on a bad value.
    static std::optional<QList<DeviceIndex>> createSimulatedBoards(const QString &option, DeviceId firstKind,
                                                                   QString *error);
    // The same for a program of several kinds, which "N" boards take in turn.
    static std::optional<QList<DeviceIndex>> createSimulatedBoards(const QString &option, const QList<DeviceId> &kinds,
                                                                   QString *error);

    // Byte addresses of the generic board's blocks.
    static constexpr quint64 GenericTrigCtrlStatAddr = 0x1000;
    static constexpr quint64 GenericWaveBlcAddr = 0x2000;
    static constexpr quint64 GenericAd5328Addr = 0x3000;
};
