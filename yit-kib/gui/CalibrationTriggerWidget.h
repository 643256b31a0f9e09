#pragma once
// The group box "Calibration trigger": on or off, its period, number of triggers and offset (8 ns
// ticks), with the time each stands for. The widget edits its own copy and announces every change
// with cfgUpdated; the main window takes it into the configuration and pushes the configuration's
// settings back into the widget.

#include <lib-common/TriggerBlocks.h>
#include <qem-daq/gui/common/HeldValueSpinBox.h>

#include <QGroupBox>

#include <memory>

class QCheckBox;
class QLabel;

class CalibrationTriggerWidget : public QGroupBox
{
    Q_OBJECT
public:
    explicit CalibrationTriggerWidget(QWidget *parent = nullptr);
    ~CalibrationTriggerWidget() override;

    // The held settings; the main window writes them directly when it refreshes the widget.
    std::unique_ptr<CalibrationTriggerConfig> config;

    QCheckBox *checkBoxEn;
    HeldValueSpinBox *spinBoxPeriod;
    QLabel *labelPeriodUs;
    HeldValueSpinBox *spinBoxCount;
    HeldValueSpinBox *spinBoxOffset;
    QLabel *labelOffsetUs;

    void updateTimeLabels() const;

signals:
    void cfgUpdated(const CalibrationTriggerConfig &cfg) const;

private slots:
    void on_checkBoxEn_toggled(bool en);
    void on_spinBoxPeriod_valueChanged(int p);
    void on_spinBoxCount_valueChanged(int count);
    void on_spinBoxOffset_valueChanged(int o);
};
