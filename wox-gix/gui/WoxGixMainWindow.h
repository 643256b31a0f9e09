#pragma once
// The main window of qem-wox-gix: the board status table, the 40-LVDS and 16-SFP trigger trees
// with their "Reset counters" buttons, the TOF TTL logic selector (AND/OR) and the Start and Stop
// buttons, the last two groups hidden until the operator asks for them; the Tools menu opens the
// TTL input/output dialog.

#include <qem-daq/gui/windows/ReadoutAppMainWindow.h>

class GixTtlIoDialog;
class Gix16SfpModel;
class Gix40LvdsModel;
class GixTtlIoWidget;
namespace Ui {
class WoxGixMainWindow;
}

class WoxGixMainWindow : public ReadoutAppMainWindow
{
    Q_OBJECT

public:
    explicit WoxGixMainWindow(QWidget *parent = nullptr);
    ~WoxGixMainWindow() override;

    void saveAppGuiSettings(QSettings &settings) const override;
    void loadAppGuiSettings(const QSettings &settings) override;
    DeviceStatusTableView *getDeviceStatusTableView() override;
    void updateControlState() override;
    void updateComboBoxTofTtlLogic() const;

    Gix16SfpModel *gix16SfpModel() const;
    Gix40LvdsModel *gix40LvdsModel() const;
    GixTtlIoDialog *ttlIoDialog;
    Ui::WoxGixMainWindow *ui;

signals:
    // Declared for the window's family; this program emits neither.
    void prepareForStop(uint stopEvNum);
    void dravnet_reset_all(bool doStatClear);
    void performLocalStart() const;
    void performLocalStop() const;
    void resetCntLvds() const;
    void resetCntSfp() const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig) override;
    void on_pushButtonStart_clicked();
    void on_pushButtonStop_clicked();
    void on_actionShow_Start_Stop_button_toggled(bool showPb);
    void on_actionShow_TOF_TTL_logic_toggled(bool show);
    void on_comboBoxTofTtlLogic_currentIndexChanged(int index);
};
