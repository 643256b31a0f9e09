#pragma once
// The counter program's main window: a status row per enabled board, and for the current board its
// stream settings, thresholds, histogram table and the plots of its rate and logarithmic
// histograms. Opens the threshold, histogram and log-integral dialogs and keeps its geometry, page
// and log-integral settings from one run to the next.

#include "HovDevHists.h"
#include "HovLogIntegralConfig.h"
#include "HovStatus.h"

#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

#include <QMap>

#include <optional>

class DeviceDispatcher;
class HovHistDialog;
class HovHistModel;
class HovHistWidget;
class HovLogIntegralDialog;
class HovThresholdDialog;
class HovThresholdModel;
class QTableWidget;
class QTableWidgetItem;
class Ui_HovMainWindow;

// The board of a status-table row from its serial text: hexadecimal, "-" ignored; {0, 0} when the
// text does not read.
DeviceIndex hovDeviceIndexFromSerialText(const QString &text);
// One character per count-enable input, "V" set and "x" clear, the highest input first.
QString hovCeStateText(const QVector<bool> &states);
// The histogram the operator chose to see (setting "viewHist"); none for "All".
std::optional<int> getViewHist();
// The window's board dispatcher, which feeds the data-stream statistics: one per process, made
// on first use and deleted at exit.
DeviceDispatcher *hovWindowDeviceDispatcher();

class HovMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT

public:
    enum StatusColumn { IdColumn = 0, SerialColumn = 1, FwColumn = 2, TempColumn = 3, WrColumn = 4, StateColumn = 10,
                        CeStateColumn = 11, Ddr3Column = 12, StatusColumnCount = 16 };

    explicit HovMainWindow(QWidget *parent = nullptr);
    ~HovMainWindow() override;

    DeviceStatusTableView *getDeviceStatusTableView() override;
    void saveAppGuiSettings(QSettings &s) const override;
    void loadAppGuiSettings(const QSettings &s) override;

    DeviceIndex getDeviceIndexByRow(int row) const;
    static void adjustTableSize(QTableWidget *table);
    void updateVisiblePlots();

    Ui_HovMainWindow *ui;
    HovHistModel *histModel;
    HovThresholdModel *thresholdModel;
    HovThresholdDialog *thresholdDialog;
    HovHistDialog *histDialog;
    HovLogIntegralDialog *logIntDialog;
    DeviceIndex curDevice;
    QMap<int, HovHistWidget *> logHistWidgets;
    QMap<int, HovHistWidget *> plotHistWidgets; // null until the plot's tab is first shown
    HovDevHists lastHists;

public slots:
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig) override;
    void statusUpdated(const HovStatus &status);
    void deviceConnected(const DeviceIndex &index, const QString &fwStr);
    void deviceDisconnected(const DeviceIndex &index);
    void histUpdated(const DeviceIndex &index, const HovDevHists &hists);
    void on_actionThreshold_dialog_triggered();
    void on_actionHist_triggered();
    void on_comboBoxVisibleHist_currentIndexChanged(int index);
    void on_tableWidgetDevices_currentItemChanged(QTableWidgetItem *current, QTableWidgetItem *previous);
    void on_tableWidgetDevices_itemDoubleClicked(QTableWidgetItem *item);

signals:
    void logIntStatusUpdated(const DeviceIndex &index, const HovLogIntegralStatus &status) const;

protected:
    void addMenuOptionsActions() override;

private:
    void initGui();
    int rowOf(const DeviceIndex &index) const;
    void fill_col_state(int row, bool connected);
    void deletePlots();
    void createPlots(const ModularDeviceConfig &board);
    void buildShownPlots();
    void setCurDevice(const DeviceIndex &index);
};
