#pragma once
// The boards of the configuration and their channels as a tree: one row per board (enabled flag,
// connection state) and under it one row per channel (its trigger enable, bit n of the board's
// trigCtrlStatConfig.chTrigEnMask). The channel count is the board's ovikCoreConfig.nCh.
// An operator's check goes into the model's copy and out as configChanged; setConfig and
// deviceStatusUpdated never emit it.

#include "DeviceChannelTreeModel.h"

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ConfigKey.h>

#include <QMap>

class DeviceChModel : public DeviceChannelTreeModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, EnabledColumn, StateColumn, ColumnCount };

    explicit DeviceChModel(QObject *parent = nullptr);
    ~DeviceChModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const BaseDeviceAppConfig &getConfig() const { return m_config; }
    bool isEnabled() const { return m_enabled; }
    static int channelCount(const ModularDeviceConfig &config);

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &config);
    // While false nothing can be checked (the run state forbids configuration edits).
    void setEnabled(bool enabled);
    void deviceStatusUpdated(const ModularDeviceStatus &status);

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

private:
    QVector<Board> layoutOf(const BaseDeviceAppConfig &config) const;

    BaseDeviceAppConfig m_config;
    QMap<DeviceIndex, bool> m_connected;
    bool m_enabled = true;
};
