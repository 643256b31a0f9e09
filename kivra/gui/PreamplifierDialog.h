#pragma once
// "Preamplifier": the AD5622 preamplifier DAC of every board: version (0 none, 2 "Version 1",
// 3 "Version 2"), baseline and level. Every edit is sent at once; a configuration from the
// dispatcher only refreshes the controls.

#include <lib-common/ConfigBlocks.h>

#include <QDialog>

namespace Ui {
class PreamplifierDialog;
}
class QGroupBox;
class QRadioButton;
class HeldValueSpinBox;

class PreamplifierDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PreamplifierDialog(QWidget *parent = nullptr);
    ~PreamplifierDialog() override;

    const Ad5622Config &getConfig() const { return config; }
    QGroupBox *groupBox() const;
    QRadioButton *radioButtonVersion1() const;
    QRadioButton *radioButtonVersion2() const;
    HeldValueSpinBox *spinBoxBaseline() const;
    HeldValueSpinBox *spinBoxLevel() const;

public slots:
    virtual void setPreamplifierConfig(const Ad5622Config &config);
    void on_groupBox_toggled(bool checked);
    void on_radioButtonVersion1_toggled(bool checked);
    void on_radioButtonVersion2_toggled(bool checked);
    void on_spinBoxBaseline_valueChanged(int baseline);
    void on_spinBoxLevel_valueChanged(int level);

signals:
    void preamplifierConfigChanged(const Ad5622Config &config) const;

private:
    void reset_gui();

    Ui::PreamplifierDialog *ui;
    Ad5622Config config;
};
