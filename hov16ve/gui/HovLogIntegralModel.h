#pragma once
// The log-integral sums as a table: a board row per board with sums, a histogram row per histogram
// of that board, one column per interval between the markers and a total.

#include "HovLogIntegralConfig.h"
#include "HovTreeModel.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/gui/common/hrTime.h>

#include <QMap>

class HovLogIntegralModel : public HovTreeModel
{
    Q_OBJECT

public:
    // Registers HovLogIntegralStatus and subscribes to the configuration dispatcher.
    explicit HovLogIntegralModel(QObject *parent = nullptr);
    ~HovLogIntegralModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QVariant displayData(const QModelIndex &index) const;
    // Rebuilds the tree from the stored sums.
    void reset();

    const HovLogIntegralConfig &getLogIntConfig() const { return logIntConfig; }

signals:
    // Declared for the configuration subscription; the model never emits it.
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);
    void setLogIntConfig(const HovLogIntegralConfig &cfg);
    void setLogIntStatus(const DeviceIndex &devIndex, const HovLogIntegralStatus &newSt);

private:
    void rebuildItems();

    HovLogIntegralConfig logIntConfig;
    BaseDeviceAppConfig config;
    QMap<DeviceIndex, HovLogIntegralStatus> statuses;
};
