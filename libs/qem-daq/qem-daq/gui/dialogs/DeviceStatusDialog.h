#pragma once
// The members of one board's last status that the board has, as a tree of names and values; the
// window feeds it each status and picks the board (setIndex), and the operator may pick another one
// in the dialog's own board list. Without a board picked it shows the first board it has a status
// of. A refresh keeps the expanded and collapsed branches, the selection and the scroll position.

#include <lib-common/DeviceIndex.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QDialog>
#include <QMap>

class QComboBox;
class QJsonValue;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class DeviceStatusDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeviceStatusDialog(QWidget *parent = nullptr);
    ~DeviceStatusDialog() override;

    DeviceIndex index() const { return m_index; }
    QTreeWidget *treeWidget() const { return m_tree; }
    QComboBox *deviceBox() const { return m_devices; }

public slots:
    void setIndex(const DeviceIndex &index);
    // Kept for every board; shown when it is the board of the dialog.
    void setStatus(const ModularDeviceStatus &status);
    void removeDevice(const DeviceIndex &index);

private:
    void refresh();
    void updateDeviceBox();
    // The board shown: the one picked, else the first with a status.
    DeviceIndex shownIndex() const;
    static void addJson(QTreeWidgetItem *parent, const QString &name, const QJsonValue &value, bool zeroIsUnread);

    DeviceIndex m_index;
    DeviceIndex m_shownIndex; // the board the tree shows now
    QMap<DeviceIndex, ModularDeviceStatus> m_statuses;
    QLabel *m_title;
    QTreeWidget *m_tree;
    QComboBox *m_devices;
};
