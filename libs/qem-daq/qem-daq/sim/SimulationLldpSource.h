#pragma once
// Announces the process's simulated boards, as their own announcements would: every online board
// at its address, repeated every announceIntervalMs, and at once when one appears or comes online.

#include <qem-daq/discovery/LldpDiscoverySource.h>

#include <QTimer>

class SimulatedBoard;

class SimulationLldpSource : public LldpDiscoverySource
{
    Q_OBJECT
public:
    static constexpr int announceIntervalMs = 1000;
    static constexpr int ttlSeconds = 6;

    explicit SimulationLldpSource(QObject *parent = nullptr);

    void start() override;

    static LldpInfo lldpInfoOf(const SimulatedBoard &board);

private:
    void announceBoard(const DeviceIndex &index);
    void announceAll();

    QTimer announceTimer;
};
