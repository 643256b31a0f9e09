#pragma once
// The board status table of the digitizer program: the framework's table with the program's
// source model beside it. Each board's AdcStatus arrives through setAdcStatus and reaches both.

#include <qem-daq/device/AdcStatus.h>
#include <qem-daq/gui/models/DeviceStatusTableViewFancy.h>

class AdcStatusTableModel;

class AdcStatusWidget : public DeviceStatusTableViewFancy
{
    Q_OBJECT

public:
    explicit AdcStatusWidget(QWidget *parent = nullptr);
    ~AdcStatusWidget() override;

    AdcStatusTableModel *adcStatusModel() const { return m_adcModel; }

signals:
    void setAdcStatus(const AdcStatus &r);

private:
    AdcStatusTableModel *m_adcModel;
};
