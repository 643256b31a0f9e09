#pragma once
// The window of qem-ovik2: the readout settings edited on the template configuration (latency,
// match window, zero suppression, ADC windows, gain, HPTDC header/trailer, TDC edges) with their
// limits and warnings, the boards' status handed to the framework's views, Start and Stop, the
// calibration dialog, two help pages and the debug actions. Every edit is copied into every board
// and sent as configChanged; a refresh from a new configuration (guiUpdateDepth > 0) sends nothing.

#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <QMap>
#include <QStringList>

namespace Ui {
class OvikMainWindow;
}
class CalibrationDialog;
class DeviceChModel;
class DeviceChTreeView;
class DeviceStatusTableViewFancy;
class FirFilterWidget;
class RunLogicWidget;
class TrigCtrlStatWidget;
class TtlIoWidget;
class WaveBlcWidget;

class OvikMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT

public:
    // Settings of the default store, top level.
    static inline const QString separateChEnKey = QStringLiteral("separateChEn");
    static inline const QString matchWinLimitEnKey = QStringLiteral("matchWinLimitEn");

    // Registers itself with the signal router, which makes the window's links.
    OvikMainWindow();
    ~OvikMainWindow() override;

    CalibrationDialog *calibrationDialog;
    Ui::OvikMainWindow *ui;
    QMap<DeviceIndex, ModularDeviceStatus> statusMap; // enabled boards only
    int guiUpdateDepth = 0;
    DeviceChModel *deviceChModel;

    // The form's framework widgets, for the router's links.
    RunLogicWidget *runLogicWidget() const;
    TtlIoWidget *widgetTtl() const;
    TrigCtrlStatWidget *trigCtrlStatWidget() const;
    FirFilterWidget *firFilterWidget() const;
    WaveBlcWidget *waveBlcWidget() const;
    DeviceChTreeView *deviceTreeView() const;

    void saveAppGuiSettings(QSettings &settings) const override;
    void loadAppGuiSettings(const QSettings &settings) override;
    DeviceStatusTableView *getDeviceStatusTableView() override;
    void updateControlState() override;

    // The contents of the help pages.
    static QString txtDataFormatText();
    static QString rawDataFormatText();

signals:
    void softReset();
    void prepareForStop(uint stopEvNum);
    void dravnet_reset_all(bool doStatClear);
    void performLocalStart();
    void performLocalStop();
    void printFsmInputs();

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig) override;
    void deviceInfoUpdated(const DeviceIndex &index, int maxSampleCount);
    void deviceStatusUpdated(const ModularDeviceStatus &status);

    void on_pushButtonStart_clicked();
    void on_pushButtonStop_clicked();
    void on_radioButtonGain1_toggled(bool checked);
    void on_radioButtonGain4_toggled(bool checked);
    void on_comboBoxZsMode_currentIndexChanged(int index);
    void on_spinBoxLatency_valueChanged(int value);
    void on_spinBoxMatchWin_valueChanged(int value);
    void on_spinBoxAdcWin_valueChanged(int value);
    void on_spinBoxAdcPreWin_valueChanged(int value);
    void on_actionCalibrationData_triggered();
    void on_actionSeparate_channel_enable_toggled(bool checked);
    void on_actionDisable_match_win_limitations_toggled(bool checked);
    void on_actionReset_Dravnet_triggered();
    void on_actionSend_soft_reset_triggered();
    void on_actionPrint_FSM_inputs_triggered();
    void on_actionTxt_data_format_triggered();
    void on_actionRaw_data_format_triggered();
    void on_actionAdd_HPTDC_event_header_toggled(bool checked);
    void on_actionAdd_HPTDC_event_tralier_toggled(bool checked);
    void on_comboBoxEdges_currentIndexChanged(int index);

private:
    void copyAndSetupDevice();
    void updateGuiVal();
    void updateMatchWinMaximum();
    // The "ns" labels beside the four windows, from the held configuration.
    void updateTimeLabels();
    void updateWdgetWarnings();
    static void setWidgetWarn(QWidget *widget, const QStringList &warnings);
    void deviceStatusUpdatedResponce();
    void setGain4(bool gain4);
    void sendChannelCounts();

    bool m_editableApplied = true;
    // Channel counts learnt from boards' build parameters, sent as one edit once the boards that
    // connect in the same pass have all reported (64 new boards: one commit, not 64).
    QMap<DeviceIndex, int> m_pendingChannelCounts;
};
