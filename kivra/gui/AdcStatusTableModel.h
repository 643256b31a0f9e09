#pragma once
// The digitizer program's source model of the board status table: one row per enabled board with
// the board's last AdcStatus. It adds no columns of its own; the status table shows the
// framework's. Rows follow the enabled set only; a status never makes or removes a row.

#include "AdcStatusTable.h"

#include <qem-daq/gui/models/DeviceIndexTableModel.h>

class AdcStatusTableModel : public DeviceIndexTableModel
{
    Q_OBJECT

public:
    explicit AdcStatusTableModel(QObject *parent = nullptr);
    ~AdcStatusTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    DeviceIndex deviceIndexOf(int row) const override;
    int rowOf(const DeviceIndex &index) const override;
    ColumnState defaultColumnState() const override;

    const AdcStatusTable &table() const { return m_table; }

public slots:
    void setDeviceList(const DeviceIndexEnabledMap &map);
    void updateAdcStatus(const AdcStatus &status);

private:
    AdcStatusTable m_table;
};
