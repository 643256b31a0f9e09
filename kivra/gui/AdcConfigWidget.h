#pragma once
// The panel of the settings every digitizer board shares: run logic, trigger sources, readout
// window size, trigger latency, ADC test pattern, baseline correction and digital shaper. It edits
// the common configuration of its own copy of the application configuration, copies the shared
// settings into every board (unify_config) and hands the whole configuration back; every
// configuration it receives is answered that way too. Latency and size are limited to what every
// enabled board's ADC build parameters allow; a value the limits clamp is written back clamped.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/device/modules/WaveRecModule.h>

#include <QMap>
#include <QWidget>

namespace Ui {
class AdcConfigWidget;
}
class FirFilterWidget;
class QEvent;
class RunLogicWidget;
class TrigCtrlStatWidget;
class WaveBlcWidget;

class AdcConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AdcConfigWidget(QWidget *parent = nullptr);
    ~AdcConfigWidget() override;

    const BaseDeviceAppConfig &getConfig() const { return config; }
    bool isShowRunLogic() const { return showRunLogic; }

    RunLogicWidget *runLogicWidget() const;
    TrigCtrlStatWidget *trigCtrlStatWidget() const;
    WaveBlcWidget *waveBlcWidget() const;
    FirFilterWidget *firFilterWidget() const;

public slots:
    void adcBuildParamsUpdated(const DeviceIndex &index, const AdcBuildParams &bp);
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &_config);
    void deviceStatusUpdated(const ModularDeviceStatus &status);
    void setShowRunLogic(bool show);
    void on_spinBoxSize_valueChanged(int newval);
    void on_spinBoxLatency_valueChanged(int newval);
    void on_spinBoxPattern_valueChanged(int);
    void on_checkBoxPattern_toggled(bool checked);

signals:
    void configChanged(const BaseDeviceAppConfig &config) const;
    void updateSparseMarkers();

protected:
    void changeEvent(QEvent *event) override;

private:
    void setupChanged();
    void updateLatMwSpinBox();
    void updateRunLogicVisiblity();
    void updateFirVisiblity();

    Ui::AdcConfigWidget *ui;
    QMap<DeviceIndex, AdcBuildParams> buildParams;
    QMap<DeviceIndex, ModularDeviceStatus> deviceStatuses;
    BaseDeviceAppConfig config;
    bool showRunLogic = false;
};
