#pragma once
// Relays the device dispatcher's host-address announcements to the one board object it serves.

#include "HostAddressMetaType.h"

#include <lib-common/DeviceIndex.h>

#include <QHostAddress>
#include <QObject>

class DeviceDispatcherFilter : public QObject
{
    Q_OBJECT
public:
    DeviceDispatcherFilter(const DeviceIndex &index, QObject *dispatcher);

    const DeviceIndex &getDeviceIndex() const { return index; }

public slots:
    void setHostAddress(const DeviceIndex &index, const QHostAddress &address, int port);
    // Goes (deferred) when told so for its own board, by nobody in particular or by its dispatcher.
    void destroy(const DeviceIndex &index, QObject *object);

signals:
    void setHostAddressFiltered(const DeviceIndex &index, const QHostAddress &address, int port);

private:
    const DeviceIndex index;
};
