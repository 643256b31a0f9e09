#pragma once
// The status of one board as the framework reads it. A plain value: every optional block starts
// empty, copies and assignments go member by member (an optional block is engaged, assigned or
// emptied to match the source), and copies share their containers until written.

#include "ConfigBlocksEquality.h"
#include "DeviceIndex.h"
#include "FieldList.h"
#include "StatusBlocks.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

struct ModularDeviceStatus
{
    bool connected = false;
    std::optional<StatusBlock1> block1;
    std::optional<SensorsStatus> sensors;
    std::optional<StatusBlock2> block2;
    std::optional<ClockControlStatus> clockControlStatus;
    std::optional<quint16> block3;
    std::optional<DesStatus> desStatus;
    QMap<int, FeLinkStatus> feLinkStatus;
    std::optional<StatusBlock4> block4;
    std::optional<quint32> block5;
    std::optional<StatusBlock6> block6;
    std::optional<StatusBlock7> block7;
    QMap<int, NetworkPortStatus> networkPortStatus;
    std::optional<StatusBlock8> block8;
    std::optional<RunStatistic> runStatistic;
    std::optional<StatusBlock9> block9;
    std::optional<TdcCoreStatus> tdcCoreStatus;
    std::optional<GixDecDesStatus> gixDecDesStatus;
    std::optional<Gix40LvdsLuminosityStatus> gix40LvdsLuminosityStatus;
    std::optional<Gix40LvdsTofTriggerStatus> gix40LvdsTofTriggerStatus;
    std::optional<EvNumStatus> evNumStatus;
    std::optional<StatusBlock10> block10;
    std::optional<WaveBlcStatus> waveBlcStatus;
    std::optional<StatusBlock11> block11;
    std::optional<WrStatus> wrStatus;
    SdbData sdbData;
    QList<SdbModuleIndex> sdbModules;
    DeviceIndex index;

    // "<kind name>-<serial>", the board's display name.
    QString getDeviceName() const;
    // "Device <kind name>-<serial>", for messages about the board.
    QString getDeviceIdent() const;
    // True when the run statistic is present and says the board ended its run.
    bool isRunFinished() const;
    // Temperatures by sensor name; empty without sensor readings.
    QMap<QString, double> getTemps() const;

    static constexpr auto fieldList()
    {
        using S = ModularDeviceStatus;
        return qem::fields::list(
            QEM_FIELD(S, connected), QEM_FIELD(S, block1), QEM_FIELD(S, sensors), QEM_FIELD(S, block2),
            QEM_FIELD(S, clockControlStatus), QEM_FIELD(S, block3), QEM_FIELD(S, desStatus),
            QEM_FIELD(S, feLinkStatus), QEM_FIELD(S, block4), QEM_FIELD(S, block5), QEM_FIELD(S, block6),
            QEM_FIELD(S, block7), QEM_FIELD(S, networkPortStatus), QEM_FIELD(S, block8), QEM_FIELD(S, runStatistic),
            QEM_FIELD(S, block9), QEM_FIELD(S, tdcCoreStatus), QEM_FIELD(S, gixDecDesStatus),
            QEM_FIELD(S, gix40LvdsLuminosityStatus), QEM_FIELD(S, gix40LvdsTofTriggerStatus),
            QEM_FIELD(S, evNumStatus), QEM_FIELD(S, block10), QEM_FIELD(S, waveBlcStatus), QEM_FIELD(S, block11),
            QEM_FIELD(S, wrStatus), QEM_FIELD(S, sdbData), QEM_FIELD(S, sdbModules), QEM_FIELD(S, index));
    }
};

QEM_RECORD_EQUALITY(ModularDeviceStatus)

Q_DECLARE_METATYPE(ModularDeviceStatus)
