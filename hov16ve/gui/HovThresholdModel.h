#pragma once
// The comparator thresholds of every enabled board as a tree: a board row per board (its edit sets
// every channel) and a channel row per histogram, with the channel's live comparator state.

#include "HovModelItem.h"
#include "HovTreeModel.h"

#include "HovStatus.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>

#include <QMap>

class HovThresholdModel : public HovTreeModel
{
    Q_OBJECT

public:
    enum Column { ChColumn = 0, ThresholdColumn = 1, StatusColumn = 2, ColumnCount = 3 };

    // Subscribes to the configuration dispatcher (its cached configuration arrives at once).
    explicit HovThresholdModel(QObject *parent = nullptr);
    ~HovThresholdModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const BaseDeviceAppConfig &getConfig() const { return config; }

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void statusUpdated(const HovStatus &status);

private:
    const ModularDeviceConfig &boardConfig(const DeviceIndex &index) const;

    BaseDeviceAppConfig config;
    HovStatus status;
    QMap<DeviceIndex, int> rowCounts;
};
