#pragma once
// Starts the boards' ADC deserializer calibration: hard mode or not, and the directory that takes
// the calibration reports; then shows what each board's calibration left (result, the delays it
// set, the report file). The window offers "Calibrate" only while the run state allows it.

#include <lib-common/DeviceIndex.h>

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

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
    QTreeWidget *resultTree() const { return m_results; }
    // Whether anything takes the request (a program without ADC boards connects nothing).
    bool hasCalibrationHandler() const;

public slots:
    void setCalibrationEnabled(bool enabled);
    // The board selected in the status table; shown for orientation, the calibration runs on all.
    void onDeviceChange(const DeviceIndex &index);
    void setHardMode(bool hardMode);
    void setResultDirectory(const QString &directory);
    // "Calibrate": asks for the calibration when it is allowed (and clears the last results).
    void calibrate();
    // One board's result: a row with its lanes' delays under it.
    void setCalibrationResult(const DeviceIndex &index, bool ok, const QString &report, const QString &reportFile);

signals:
    void requestCalibration(bool hardMode, const QString &resultDirectory) const;

private:
    DeviceIndex m_device;
    QLabel *m_deviceLabel;
    QCheckBox *m_hardMode;
    QLineEdit *m_directory;
    QPushButton *m_browse;
    QPushButton *m_calibrate;
    QTreeWidget *m_results;
};
