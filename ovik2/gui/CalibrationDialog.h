#pragma once
// The calibration data of the enabled boards (CalibrationModel in a tree view), with "Calibrate"
// (offered in Ready while no run-control peer is connected), "Clear" (in Ready) and "Close".

#include "CalibrationModel.h"

#include <qem-daq/fsm/FsmState.h>
#include <qem-daq/rc/RemoteControlServerStatus.h>

#include <QDialog>

namespace Ui {
class CalibrationDialog;
}
class QPushButton;
class QTreeView;

class CalibrationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalibrationDialog(QWidget *parent = nullptr);
    ~CalibrationDialog() override;

    Ui::CalibrationDialog *ui;
    CalibrationModel *model;
    bool remoteConnected = false;

    QTreeView *treeView() const;
    QPushButton *calibrateButton() const;
    QPushButton *clearButton() const;

    // "Clear" asks this first, naming the boards that lose their calibration.
    static QString clearQuestion(const QStringList &boards);

signals:
    void startCalibration();

public slots:
    void reset();
    void onFsmStateChange(const FsmState &state);
    // Takes effect on the buttons at the next state change.
    void onRemoteStatusUpdated(const RemoteControlServerStatus &rcState);
    void on_pushButtonCalibrate_clicked();
    void on_pushButtonClear_clicked();
    void on_pushButtonClose_clicked();
};
