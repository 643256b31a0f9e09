#pragma once
// Data-stream settings of the current board: stream on/off, stream slice, packet time-out and the
// external count-enable monitor flag of each input. Keeps its own copy of the configuration and
// sends every edit as a whole configuration; refreshing from a configuration emits nothing.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>

#include <QWidget>

#include <optional>

class Ui_HovStreamCfgForm;

// The input number of a monitor check box: its object name "ceCB <n>".
std::optional<int> getCeCheckBoxId(const QObject *o);

class HovStreamCfgForm : public QWidget
{
    Q_OBJECT

public:
    explicit HovStreamCfgForm(QWidget *parent = nullptr);
    ~HovStreamCfgForm() override;

    const DeviceIndex &getCurDevice() const { return curDevice; }
    const BaseDeviceAppConfig &getConfig() const { return config; }

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    void setCurDevice(const DeviceIndex &i);
    void showTimeoutControl(bool show) const;
    void on_checkBoxStreamEn_toggled(bool checked);
    void on_spinBoxStreamStep_valueChanged(int value);
    void on_spinBoxPktTimeout_valueChanged(int val);
    void ceMonitorToggled(bool checked);

private:
    void updateGui();
    HovStreamConfig &boardStream();

    Ui_HovStreamCfgForm *ui;
    DeviceIndex curDevice;
    BaseDeviceAppConfig config;
};
