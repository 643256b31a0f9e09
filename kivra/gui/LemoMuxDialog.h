#pragma once
// "LEMO MUX config": what the boards' LEMO multiplexer routes to its output and which signal its
// input carries, shared by every board. The output choices follow the board with the smallest
// index that reported its multiplexer build parameters. Every choice is sent at once.

#include <lib-common/ConfigBlocks.h>
#include <lib-common/DeviceIndex.h>
#include <qem-daq/device/modules/AdcLemoMuxBuildParams.h>

#include <QDialog>
#include <QMap>

namespace Ui {
class LemoMuxDialog;
}
class QComboBox;

class LemoMuxDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LemoMuxDialog(QWidget *parent = nullptr);
    ~LemoMuxDialog() override;

    const AdcLemoMuxCtrlConfig &getConfig() const { return config; }
    QComboBox *comboBoxOut() const;
    QComboBox *comboBoxIn() const;

public slots:
    void setDevices(const DeviceIndexEnabledMap &map);
    void setAdcLemoMuxBp(const DeviceIndex &index, const AdcLemoMuxBuildParams &bp);
    void on_comboBoxOut_currentIndexChanged(int index);
    void on_comboBoxIn_currentIndexChanged(int index);
    virtual void setAdcLemoMuxConfig(const AdcLemoMuxCtrlConfig &config);

signals:
    void adcLemoMuxConfigChanged(const AdcLemoMuxCtrlConfig &config) const;

private:
    void updateComboBoxOutList();
    void restoreGui();

    Ui::LemoMuxDialog *ui;
    QMap<DeviceIndex, AdcLemoMuxBuildParams> buildParams;
    AdcLemoMuxCtrlConfig config;
};
