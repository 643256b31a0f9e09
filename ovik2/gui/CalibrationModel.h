#pragma once
// The stored calibration results of the enabled boards as a tree: one row per board, under it one
// row per channel, with the baseline means and RMS values at both gains and the threshold offsets.
// The tree is rebuilt only when the boards, their enabled flags or a channel count change; other
// new values are announced in place. "Clear" empties the results of the enabled boards and sends
// the record back (calConfigChanged).

#include <qem-daq/config/CalConfig.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/gui/models/DeviceChannelTreeModel.h>

class CalibrationModel : public DeviceChannelTreeModel
{
    Q_OBJECT

public:
    enum Column { DeviceColumn, BaselineColumn, BaselineRmsColumn, BaselineX4Column, BaselineX4RmsColumn,
                  AnalogThresholdColumn, ColumnCount };
    // A baseline RMS above this marks the channel (and its board) red.
    static constexpr double rmsLimit = 20.0;

    explicit CalibrationModel(QObject *parent = nullptr);
    ~CalibrationModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const CalConfig &getCalConfig() const { return calConfig; }
    const DeviceIndexEnabledMap &getDeviceList() const { return deviceList; }

    void resetItems();
    // Empties the results of the enabled boards, logged, and sends the record.
    void clear();
    // The boards clear() empties, by name ("OVIK2-5").
    QStringList boardsToClear() const;

    // Cell texts, as the table shows them.
    static QString baselineText(double value);
    static QString thresholdText(double value);

signals:
    // Declared for the two-way device-list subscription; the model never emits it.
    void deviceListChanged(const DeviceIndexEnabledMap &map);
    void calConfigChanged(const CalConfig &calConfig);

public slots:
    void setCalConfig(const ConfigKey &config_key, const CalConfig &newCalConfig);
    void setDeviceList(const DeviceIndexEnabledMap &map);

private:
    QVariant foreground(const DeviceIndex &board, int ch, int column) const;

    CalConfig calConfig;
    DeviceIndexEnabledMap deviceList;
};
