#pragma once
// The histograms of every enabled board as a tree: a board row per board, a histogram row per
// configured histogram. The settings columns are edited in place (written into the model's copy of
// the configuration and published whole); the counter columns show the boards' cycle status.
// The tree is rebuilt only when the boards or their histogram counts change, so open editors
// survive ordinary configuration changes.

#include "HovModelItem.h"
#include "HovTreeModel.h"

#include <qem-daq/device/modules/HovStatusBlocks.h>

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>

#include <QMap>

enum class HovHistColumns {
    Name = 0,
    En,
    Inv,
    StreamCe,
    CeLut,
    GateLut,
    Ch,
    PlotSliceTime,
    Type,
    CurState,
    GateCnt,
    CycleCnt,
    LastStart,
    LastEnd,
    GateWidth,
    CyclePeriod,
    GateNumber,
    Count
};

// The check-box columns of one histogram (En, Inv, Stream CE); any other column reads true and
// writes nothing.
bool getBoolFromConfig(const HovCoreConfig &config, HovHistColumns column, int id);
void setBoolToConfig(HovCoreConfig *config, HovHistColumns column, int id, bool value);

// A gate time or period in ns as the table shows it: "-" without its flag, "err: <0" when
// negative, else seconds with three decimals.
QString hovGateSecondsText(qint64 ns, bool valid);

class HovHistModel : public HovTreeModel
{
    Q_OBJECT

public:
    // Registers HovCycleStatus and subscribes to the configuration dispatcher (its cached
    // configuration arrives at once).
    explicit HovHistModel(QObject *parent = nullptr);
    ~HovHistModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Announces a change of one column with the roles that column shows.
    void columnDataChanged(HovHistColumns column);

    const BaseDeviceAppConfig &getConfig() const { return config; }

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void cycleStatusUpdated(const DeviceIndex &devIndex, const HovCycleStatus &newSt);

private:
    const ModularDeviceConfig &boardConfig(const DeviceIndex &index) const;
    HovGateStatus gateOf(const DeviceIndex &index, int id) const;
    void announceAllRows(const QVector<int> &roles);

    BaseDeviceAppConfig config;
    QMap<DeviceIndex, HovCycleStatus> cycleStatuses;
    QMap<DeviceIndex, int> rowCounts;
};

