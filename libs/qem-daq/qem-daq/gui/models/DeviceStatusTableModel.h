#pragma once
// One row per enabled board of the device list, in board order, with the last status each board
// reported: kind, serial, connection, firmware, temperatures, event number, run state. Statuses of
// boards without a row are dropped.

#include "DeviceRowTableModel.h"

#include <lib-common/ModularDeviceStatus.h>

#include <QMap>

class DeviceStatusTableModel : public DeviceRowTableModel
{
    Q_OBJECT

public:
    enum Column { DeviceColumn, SerialColumn, StateColumn, FirmwareColumn, TempColumn, EventColumn, RunColumn, ColumnCount };

    explicit DeviceStatusTableModel(QObject *parent = nullptr);
    ~DeviceStatusTableModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The last status of a shown board; a default status when none arrived yet.
    ModularDeviceStatus statusOf(const DeviceIndex &index) const { return m_statuses.value(index); }
    bool hasStatus(const DeviceIndex &index) const { return m_statuses.contains(index); }

    // Connection cells coloured (green connected, red not) when set.
    void setDecorated(bool decorated);
    bool isDecorated() const { return m_decorated; }

    // The texts of one cell, for the views and for tests.
    static QString stateText(const ModularDeviceStatus *status);
    static QString firmwareText(const ModularDeviceStatus &status);
    static QString temperatureText(const ModularDeviceStatus &status);
    static QString runText(const ModularDeviceStatus &status);

public slots:
    void setDeviceList(const DeviceIndexEnabledMap &list);
    void setStatus(const ModularDeviceStatus &status);

private:
    void rowsReplaced() override;

    QMap<DeviceIndex, ModularDeviceStatus> m_statuses;
    bool m_decorated = false;
};
