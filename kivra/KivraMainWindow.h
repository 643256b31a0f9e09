#pragma once
// The window of qem-kivra: the configuration widget of the shared board settings, the board status
// table and the waveform monitor with Start and Stop, and the program's dialogs (channel setup,
// LEMO multiplexer, preamplifier, baseline check, channel map). The monitor draws one combined
// event at most every 20 ms (an event that comes sooner is dropped), one curve per channel hit,
// optionally one group of eight channels of one board, with the sparse-readout markers on request.
// Start and Stop and the baseline check's buttons follow the state machine; nothing else here is
// disabled by state. "showConfigWidget" and "showWaveforms" are kept in the window's settings.
//
// The entry function builds it in steps: the constructor, setupForm() (form and menus), then,
// once the router holds it, finishWindow() (status bar, links, button styles) and show().

#include "gui/KivraScope.h"

#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/device/DecodedData.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/discovery/LldpInfo.h>
#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <QElapsedTimer>
#include <QMap>
#include <QVector>

#include <functional>
#include <optional>

namespace Ui {
class KivraMainWindow;
}
class AdcCalibrationDialog;
class AdcConfigWidget;
class AdcStatusWidget;
class ChannelsSetupForm;
class LemoMuxDialog;
class MonitorEventCombiner;
class PreamplifierDialog;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QwtPlotMarker;
class WaveformPlot;

class KivraMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT

public:
    // The smallest time between two drawings of the monitor, in milliseconds.
    static constexpr int drawIntervalMs = 20;
    // The least height of the waveform plot: a few hundred samples of a pulse stay readable.
    static constexpr int plotMinimumHeight = 200;
    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit KivraMainWindow(bool pcbChEnabled = false);
    ~KivraMainWindow() override;

    // The form and the menus (the framework's entries after the form's).
    void setupForm();
    // Status bar, links between the window's parts, button styles; announces the held configuration.
    void finishWindow();

    DeviceStatusTableView *getDeviceStatusTableView() override;
    void saveAppGuiSettings(QSettings &settings) const override;
    void loadAppGuiSettings(const QSettings &settings) override;
    void updateControlState() override;

    void DrawScope(const CompleteEvent &event, bool force);
    // Replaces the clock of the drawing interval (tests).
    void setDrawClock(Clock clock) { drawClock = std::move(clock); }
    void updateDisplayedChannels();

    // The form's parts (after setupForm).
    AdcConfigWidget *adcConfigWidget() const;
    AdcStatusWidget *adcStatusWidget() const;
    WaveformPlot *xPlot() const;
    QComboBox *comboBoxOctalADC() const;
    QLabel *getStatusLabel() const { return statusLabel; }
    QDialog *getChannelMapDialog() const { return channelMapDialog; }
    const CompleteEvent &getLastEvent() const { return lastEvent; }
    const std::optional<DisplaySelection> &getDisplaySelection() const { return displaySelection; }
    const QMap<DeviceIndex, DeviceMetaInfo> &getDeviceMetaInfo() const { return deviceMetaInfo; }
    const QVector<QwtPlotMarker *> &getSparseMarkers() const { return sparseMarkers; }
    bool isShowWaveforms() const { return showWaveforms; }
    bool isShowConfigWidget() const { return showConfigWidget; }
    bool isShowPcbCh() const { return showPcbCh; }
    bool isPcbChEnabled() const { return pcbChEnabled; }
    QAction *lemoMuxAction() const { return actionLemoMux; }
    QAction *preamplifierAction() const { return actionPreamplifier; }

    ChannelsSetupForm *channelsSetupForm;
    LemoMuxDialog *lemoMuxDialog;
    PreamplifierDialog *preamplifierDialog;
    AdcCalibrationDialog *calibrationDialog;
    // Set by the entry function; run by the framework's thread controller, not owned here.
    MonitorEventCombiner *monitorEventCombiner = nullptr;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig) override;
    void onFsmStateChange(const FsmState &state) override;
    void onMonitorEvent(const CompleteEvent &event);
    void setDeserializersControlBuildParams(const DeviceIndex &index, const DeserializersControlBuildParams &bp);
    void updateSparseMarkers();
    void setShowSparseMarkers(bool val);
    void channelsSetupFormChanged();
    void deviceUpdated(const DeviceIndex &index, const LldpInfo &info);
    void on_actionBaseline_RMS_check_triggered();
    void on_actionShow_PCB_ch_toggled(bool val);
    void on_actionShow_configuration_widget_toggled(bool val);
    void on_actionShow_waveforms_toggled(bool val);
    void on_actionDocs_triggered();
    void on_actionChannel_map_triggered();
    void on_pushButtonChannelsSetup_clicked();
    void on_comboBoxOctalADC_currentIndexChanged(int index);

signals:
    void performLocalStart();
    void performLocalStop();
    void printFsmInput();
    void setAdcStatus(const AdcStatus &status);
    void monitorDecodeEnabledChanged(bool enabled);
    void destroyAll();

protected:
    void changeEvent(QEvent *event) override;
    void addMenuToolsConfigureActions() override;

private:
    Ui::KivraMainWindow *ui;
    bool formReady = false;
    bool showSparseMarkers = false;
    bool showPcbCh = false;
    bool showConfigWidget = true;
    bool showWaveforms = true;
    QLabel *statusLabel;
    CompleteEvent lastEvent;
    QElapsedTimer monotonic;
    Clock drawClock;
    std::optional<qint64> lastDrawMs; // when the last drawing was made
    QDialog *channelMapDialog = nullptr;
    std::optional<DisplaySelection> displaySelection;
    QVector<QwtPlotMarker *> sparseMarkers;
    QMap<DeviceIndex, DeviceMetaInfo> deviceMetaInfo;
    bool pcbChEnabled;
    QAction *actionLemoMux = nullptr;
    QAction *actionPreamplifier = nullptr;
};
