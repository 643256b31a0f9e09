#pragma once
// The threshold table of every board in a dialog, with a note while the configuration holds no
// board.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ConfigKey.h>

#include <QDialog>

#include <optional>

class HovThresholdModel;
class Ui_HovThresholdDialog;

class HovThresholdDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HovThresholdDialog(QWidget *parent = nullptr);
    ~HovThresholdDialog() override;

    void setModel(HovThresholdModel *model);

signals:
    // Declared for the configuration subscription; the dialog never emits it.
    void configChanged(const BaseDeviceAppConfig &config) const;

public slots:
    void setConfig(const ConfigKey &config_key, const BaseDeviceAppConfig &newConfig);

protected:
    // Opens wide enough for every column of the table.
    void showEvent(QShowEvent *event) override;

private:
    Ui_HovThresholdDialog *ui;
    std::optional<BaseDeviceAppConfig> config;
};
