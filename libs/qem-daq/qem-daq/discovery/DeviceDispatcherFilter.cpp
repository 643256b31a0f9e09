/*
 * Forwards host addresses for one board index and deletes itself once that index is unsubscribed.
 */
#include "DeviceDispatcherFilter.h"

DeviceDispatcherFilter::DeviceDispatcherFilter(const DeviceIndex &index, QObject *dispatcher)
    : QObject(dispatcher), index(index)
{
}

void DeviceDispatcherFilter::setHostAddress(const DeviceIndex &index, const QHostAddress &address, int port)
{
    if (index == this->index)
        emit setHostAddressFiltered(index, address, port);
}

void DeviceDispatcherFilter::destroy(const DeviceIndex &index, QObject *object)
{
    // parent() is the dispatcher given at construction; a request naming another object is
    // ignored.
    if (index == this->index && (object == nullptr || object == parent()))
        deleteLater();
}
