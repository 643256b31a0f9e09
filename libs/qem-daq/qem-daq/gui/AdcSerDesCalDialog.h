#pragma once
// Starts the boards' ADC deserializer calibration: hard mode or not, and the directory that takes
// the calibration reports. The window offers "Calibrate" only while the run state allows it.

#include <lib-common/DeviceIndex.h>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class AdcSerDesCalDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdcSerDesCalDialog(QWidget *parent = nullptr);
    ~AdcSerDesCalDialog() override;

    bool isHardMode() const;
    QString resultDirectory() const;
    DeviceIndex deviceIndex() const { return m_device; }
    bool isCalibrationEnabled() const;
    QPushButton *calibrateButton() const { return m_calibrate; }
    // Whether anything takes the request (a program without ADC boards connects nothing).
    bool hasCalibrationHandler() const;

public slots:
    void setCalibrationEnabled(bool enabled);
    // The board selected in the status table; shown for orientation, the calibration runs on all.
    void onDeviceChange(const DeviceIndex &index);
    void setHardMode(bool hardMode);
    void setResultDirectory(const QString &directory);
    // "Calibrate": asks for the calibration when it is allowed.
    void calibrate();

signals:
    void requestCalibration(bool hardMode, const QString &resultDirectory) const;

private:
    DeviceIndex m_device;
    QLabel *m_deviceLabel;
    QCheckBox *m_hardMode;
    QLineEdit *m_directory;
    QPushButton *m_browse;
    QPushButton *m_calibrate;
};
