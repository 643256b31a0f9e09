#pragma once
// The view of a DeviceChModel. With "separate channel enable" off only the board rows show; on, each
// board opens to its channels and their own enables. Boards absent from the device list are hidden.
// It keeps its header layout and the boards opened in the window's settings. After a new layout the
// columns fit their contents on the next pass of the event loop: once for a burst of layouts.

#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>

class DeviceChModel;
class QSettings;

class DeviceChTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit DeviceChTreeView(QWidget *parent = nullptr);
    ~DeviceChTreeView() override;

    void setTreeModel(DeviceChModel *model);
    DeviceChModel *treeModel() const { return m_model; }
    bool isSeparateChEn() const { return m_separateChEn; }

    // Keys "DeviceChTreeView/header" and "DeviceChTreeView/expanded" of a store at top level.
    void saveAppGuiSettings(QSettings &settings) const;
    void loadAppGuiSettings(const QSettings &settings);

public slots:
    void setseparateChEn(bool enabled);
    void setDeviceList(const DeviceIndexEnabledMap &list);
    // The first status of a connected board opens its row (with separate channel enable on).
    void deviceStatusUpdated(const ModularDeviceStatus &status);

private:
    void applyLayout();
    void fitColumns();

    QPointer<DeviceChModel> m_model;
    DeviceIndexEnabledMap m_deviceList;
    bool m_haveDeviceList = false;
    bool m_separateChEn = false;
    bool m_headerRestored = false;
    bool m_applying = false; // expand/collapse made by applyLayout, not the operator
    QSet<DeviceIndex> m_expanded;
    QSet<DeviceIndex> m_seenConnected;
    QTimer m_fitTimer;
};
