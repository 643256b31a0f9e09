#pragma once
// The boards discovery hears of and the boards of the device list, one row each, with the enabled
// flag as a check box. Checking a box changes the model's copy of the list and reports the whole
// list with deviceListChanged; the setters never report anything.

#include "DeviceRowTableModel.h"

#include <qem-daq/discovery/LldpInfo.h>

class DiscoverModel : public DeviceRowTableModel
{
    Q_OBJECT

public:
    enum Column { DeviceColumn, SerialColumn, EnabledColumn, AddressColumn, NameColumn, FirmwareColumn, SeenColumn, ColumnCount };

    explicit DiscoverModel(QObject *parent = nullptr);
    ~DiscoverModel() override;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    const DeviceIndexEnabledMap &deviceList() const { return m_deviceList; }
    const LldpInfoCache &lldpCache() const { return m_cache; }

    // While false the check boxes cannot be changed.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    // The operator's change of one board; reported when it changes the list.
    bool setDeviceEnabled(const DeviceIndex &index, bool enabled);

public slots:
    void setLldpCache(const LldpInfoCache &cache);
    void setDeviceList(const DeviceIndexEnabledMap &list);

signals:
    void deviceListChanged(const DeviceIndexEnabledMap &list) const;

private:
    void rebuild();

    LldpInfoCache m_cache;
    DeviceIndexEnabledMap m_deviceList;
    bool m_editable = true;
};
