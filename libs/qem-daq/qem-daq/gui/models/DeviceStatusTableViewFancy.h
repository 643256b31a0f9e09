#pragma once
// The status table with coloured connection cells and the per-board controls of a context menu:
// "Device status..." always, "Reconnect" only while setControlEnabled allows it (the programs
// allow it in Ready and Error).

#include "DeviceStatusTableView.h"

class QAction;

class DeviceStatusTableViewFancy : public DeviceStatusTableView
{
    Q_OBJECT

public:
    explicit DeviceStatusTableViewFancy(QWidget *parent = nullptr);
    ~DeviceStatusTableViewFancy() override;

    bool isControlEnabled() const { return m_controlEnabled; }
    QAction *reconnectAction() const { return m_reconnect; }
    QAction *statusAction() const { return m_status; }

public slots:
    void setControlEnabled(bool enabled);

signals:
    // The operator asks the board dispatcher to hand the board its address again.
    void reconnectRequested(const DeviceIndex &index);

private:
    void updateActions();

    QAction *m_status;
    QAction *m_reconnect;
    bool m_controlEnabled = true;
};
