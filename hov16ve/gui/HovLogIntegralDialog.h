#pragma once
// Edits the log-integral markers (in the operator's order; what goes out is always the cleaned,
// sorted form) and shows the sums table.

#include "HovLogIntegralConfig.h"

#include <lib-common/DeviceIndex.h>

#include <QDialog>
#include <QVector>

class HovLogIntegralModel;
class Ui_HovLogIntegralDialog;

class HovLogIntegralDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HovLogIntegralDialog(QWidget *parent = nullptr);
    ~HovLogIntegralDialog() override;

    // The enable flag and the markers sorted ascending without zeros and repeats.
    HovLogIntegralConfig getFixedConfig() const;
    void sendConfig() const;
    // Adds or removes marker editors so that there is one per marker.
    void updateFormLayout();
    // Adopts a stored configuration (window settings); emits nothing.
    void setLogIntConfig(const HovLogIntegralConfig &cfg);

    HovLogIntegralModel *getModel() const { return model; }
    const QVector<qint32> &getMarkers() const { return markers; }

signals:
    void logIntStatusUpdated(const DeviceIndex &index, const HovLogIntegralStatus &status) const;
    void logIntConfigChanged(const HovLogIntegralConfig &config) const;

public slots:
    void on_checkBoxEn_toggled(bool en);
    void on_spinBoxCnt_valueChanged(int num);
    void markerValueChanged(int val);

private:
    void fitWidthToMarkers();

    Ui_HovLogIntegralDialog *ui;
    int formWidth = 0;
    bool en = false;
    QVector<qint32> markers;
    HovLogIntegralModel *model;
};
