#include "BusTransportOpener.h"

#include <atomic>

namespace {
// Board objects open transports from their own threads.
std::atomic<BusTransportOpener> installedOpener{nullptr};
} // namespace

void setBusTransportOpener(BusTransportOpener opener)
{
    installedOpener.store(opener);
}

BusTransport *openBusTransport(const DeviceIndex &index, const QHostAddress &address)
{
    const BusTransportOpener opener = installedOpener.load();
    return opener ? opener(index, address) : nullptr;
}
