#pragma once
// The main window of qem-wox-kib: Start and Stop (hidden until asked for) beside the board status
// table; the run-logic and trigger-source panels, the trigger-logic form and the counters panel
// with the channel view; the TTL dialog from the Tools menu. The buttons become the core's start
// and stop, and the buttons and the channel model's editability follow the run state.

#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

class Ek24TtlIoDialog;
class QAction;
class QPushButton;
class QSettings;
class RunLogicWidget;
class TrigCtrlStatWidget;
class WoxKibChWidget;
class WoxKibLogicForm;
namespace Ui {
class WoxKibMainWindow;
}

class WoxKibMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT

public:
    explicit WoxKibMainWindow(QWidget *parent = nullptr);
    ~WoxKibMainWindow() override;

    void saveAppGuiSettings(QSettings &settings) const override;
    void loadAppGuiSettings(const QSettings &settings) override;
    DeviceStatusTableView *getDeviceStatusTableView() override;
    void updateControlState() override;

    // The form's widgets that the router, the core and the tests reach.
    QPushButton *startButton() const;
    QPushButton *stopButton() const;
    QAction *showStartStopAction() const;
    QAction *configureTtlAction() const;
    QAction *printFsmInputsAction() const;
    RunLogicWidget *runLogicWidget() const;
    TrigCtrlStatWidget *trigCtrlStatWidget() const;
    WoxKibLogicForm *logicForm() const;
    WoxKibChWidget *channelWidget() const;

    Ek24TtlIoDialog *ttlIoDialog;

signals:
    // With the base's printFsmInputs, the window's requests to the core, the state machine and the
    // channel model.
    void performLocalStart() const;
    void performLocalStop() const;
    void resetCntSfp() const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig) override;
    void on_pushButtonStart_clicked();
    void on_pushButtonStop_clicked();
    void on_actionShow_Start_Stop_button_toggled(bool showPb);

private:
    Ui::WoxKibMainWindow *ui;
};
