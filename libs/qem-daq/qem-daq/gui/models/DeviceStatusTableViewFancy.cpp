/*
 * Adds a context menu to the status table, whose two actions turn the selected board into a
 * signal. Selection changes and setControlEnabled both lead to updateActions, the one place that
 * enables or greys the actions.
 */
#include "DeviceStatusTableViewFancy.h"

#include "DeviceStatusTableModel.h"

#include <QAction>

DeviceStatusTableViewFancy::DeviceStatusTableViewFancy(QWidget *parent)
    : DeviceStatusTableView(parent), m_status(new QAction(tr("Device status..."), this)),
      m_reconnect(new QAction(tr("Reconnect"), this))
{
    m_model->setDecorated(true);
    // With this policy Qt builds the menu from the widget's own actions, in the order they are
    // added.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(m_status);
    addAction(m_reconnect);
    connect(m_status, &QAction::triggered, this, [this] {
        if (currentDeviceIndex().isValid())
            emit deviceStatusRequested(currentDeviceIndex());
    });
    connect(m_reconnect, &QAction::triggered, this, [this] {
        if (m_controlEnabled && currentDeviceIndex().isValid())
            emit reconnectRequested(currentDeviceIndex());
    });
    connect(this, &DeviceStatusTableView::currentDeviceIndexChanged, this, &DeviceStatusTableViewFancy::updateActions);
    // No selection signal has come yet, so the initial state is set by hand.
    updateActions();
}

DeviceStatusTableViewFancy::~DeviceStatusTableViewFancy() = default;

void DeviceStatusTableViewFancy::setControlEnabled(bool enabled)
{
    m_controlEnabled = enabled;
    updateActions();
}

void DeviceStatusTableViewFancy::updateActions()
{
    const bool haveBoard = currentDeviceIndex().isValid();
    m_status->setEnabled(haveBoard);
    m_reconnect->setEnabled(haveBoard && m_controlEnabled);
}
