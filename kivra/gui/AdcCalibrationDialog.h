#pragma once
// "Baseline RMS check": starts a baseline calibration of all boards and shows, per board and
// channel, the mean and RMS that the board measured. The results live in the configuration (each
// board's calResult): a new result is written into the dialog's copy and the copy handed back to
// the configuration dispatcher; "Clear" empties them all the same way. One tab per enabled board.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/CalResult.h>
#include <lib-common/ConfigKey.h>
#include <qem-daq/fsm/FsmState.h>

#include <QDialog>

namespace Ui {
class AdcCalibrationDialog;
}
class QTableWidget;
struct AdcCalibrationRow;

class AdcCalibrationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdcCalibrationDialog(QWidget *parent = nullptr);
    ~AdcCalibrationDialog() override;

    const BaseDeviceAppConfig &getConfig() const { return config; }
    // The position of the board's tab, or -1.
    int getTabIndex(const DeviceIndex &index) const;
    // The board's table, built now if its tab was not shown yet.
    QTableWidget *tableOf(const DeviceIndex &index);

public slots:
    void onFsmStateChange(const FsmState &state);
    void setCalResult(const CalResult &newCalResult);
    void setConfig(const ConfigKey &key, const BaseDeviceAppConfig &newConfig);
    void on_pushButtonClear_clicked();
    void on_pushButtonStartStop_clicked();

signals:
    void performCalibrate() const;
    void configChanged(const BaseDeviceAppConfig &config) const;

private:
    QWidget *makePage(const DeviceIndex &index);
    QTableWidget *makeTable(const DeviceIndex &index, QWidget *page);
    void updateTable(const DeviceIndex &index);
    static void fillTable(QTableWidget *table, const QVector<AdcCalibrationRow> &rows);

    Ui::AdcCalibrationDialog *ui;
    BaseDeviceAppConfig config;
};
