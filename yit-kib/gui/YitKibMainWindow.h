#pragma once
// The main window of qem-yit-kib: the boards' status table, Start and Stop, the trigger settings
// all boards share (match window, trigger delay, L0 extend, channel waveform readout, calibration
// trigger, RC trigger, spill), the physical-trigger channel table, the counters dialog, and the
// tools that reset the boards and their dumps. Expert mode shows what only experts change.

#include "YitKibStatus.h"

#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <lib-common/TriggerBlocks.h>

class RcTrigControlWidget;
class SpillControlWidget;
class YitKibCountersDialog;
class YitKibDeviceChModel;

namespace Ui {
class YitKibMainWindow;
}

class YitKibMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT
public:
    YitKibMainWindow();
    ~YitKibMainWindow() override;

    void saveAppGuiSettings(QSettings &settings) const override;
    void loadAppGuiSettings(const QSettings &settings) override;
    DeviceStatusTableView *getDeviceStatusTableView() override;
    void updateControlState() override;

    // Refreshes the time label of matchWin, trigDelay or l0Extend; any other object is left alone.
    void updateLabelMwDt(QObject *label) const;
    // The match window stays within the trigger delay, yet always takes the default match window:
    // the defaults (match window 2, trigger delay 0) are a configuration the boards run with.
    static int matchWinMaximumFor(quint16 trigDelay);
    // The form's framework editors, for the router's links.
    SpillControlWidget *spillWidget() const;
    RcTrigControlWidget *rcTrigWidget() const;

    // The form's widgets, reached by name (ui_YitKibMainWindow.h).
    Ui::YitKibMainWindow *ui;
    int updating = 0;
    YitKibDeviceChModel *chModel;
    YitKibCountersDialog *countersDialog;

signals:
    void softReset();
    void softClear();
    void dravnet_dump_reset_all(bool doStatClear);
    void performLocalStart() const;
    void performLocalStop() const;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &cfg) override;
    void deviceStatusUpdated(const YitKibStatus &status);

private slots:
    void on_pushButtonStart_clicked();
    void on_pushButtonStop_clicked();
    void on_actionShow_experts_settings_toggled(bool showExperts);
    void on_actionCounters_dialog_triggered();
    void on_actionReset_DravnetDump_triggered();
    void on_actionSend_soft_reset_triggered();
    void on_spinBoxMatchWin_valueChanged(int mw);
    void on_spinBoxTrigDelay_valueChanged(int delay);
    void on_spinBoxL0Extend_valueChanged(int extend);
    void on_radioButtonOscDelayed_toggled(bool checked);
    void on_groupBoxChWaveform_toggled(bool checked);
    void on_spinBoxLatency_valueChanged(int lat);
    void on_spinBoxReadPoints_valueChanged(int points);
    void on_groupBoxCalibTrigger_cfgUpdated(CalibrationTriggerConfig c);

private:
    // The form (YitKibMainWindow.ui) and what a form file cannot say.
    void setupForm();
    PhysicalTriggerConfig &block();
    // Copies the template's shared settings into every board and sends the configuration on.
    void commitEdit();
    // A held calibration-trigger period below the period box's minimum is brought up to it and
    // committed once (logged), outside a run: the box never shows a period the boards do not get.
    void bringCalibPeriodIntoRange();
};
