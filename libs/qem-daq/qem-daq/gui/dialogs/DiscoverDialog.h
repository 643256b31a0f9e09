#pragma once
// The boards discovery has found and the device list, where the operator enables and disables
// boards. Subscribed to discovery (lldpCacheUpdated) and to the board dispatcher
// (setDeviceList / deviceListChanged); an operator's change goes out as the whole new list.

#include <lib-common/DeviceIndex.h>
#include <qem-daq/discovery/LldpInfo.h>

#include <QDialog>

class DiscoverModel;
class QLabel;
class QPushButton;
class QTableView;

class DiscoverDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DiscoverDialog(QWidget *parent = nullptr);
    ~DiscoverDialog() override;

    DiscoverModel *model() const { return m_model; }
    QTableView *tableView() const { return m_view; }

    // While false (the run state forbids configuration edits) boards cannot be switched.
    void setEditable(bool editable);
    bool isEditable() const;

    // The operator's switch of one board, as the check box does it.
    bool setDeviceEnabled(const DeviceIndex &index, bool enabled);
    void setAllEnabled(bool enabled);

public slots:
    void lldpCacheUpdated(const LldpInfoCache &cache);
    void setDeviceList(const DeviceIndexEnabledMap &list);

signals:
    void deviceListChanged(const DeviceIndexEnabledMap &list);

private:
    void updateSummary();

    DiscoverModel *m_model;
    QTableView *m_view;
    QLabel *m_summary;
    QPushButton *m_enableAll;
    QPushButton *m_disableAll;
};
