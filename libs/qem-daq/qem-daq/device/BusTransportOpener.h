#pragma once
// Where a board object gets the transport to its board. The simulation installs its opener as the
// library loads (the one transport we ship); without an opener no board is reachable.

#include <lib-common/DeviceIndex.h>

#include <QHostAddress>

class BusTransport;

// A transport to the board at address, or null; the caller owns it.
using BusTransportOpener = BusTransport *(*)(const DeviceIndex &index, const QHostAddress &address);

void setBusTransportOpener(BusTransportOpener opener);
BusTransport *openBusTransport(const DeviceIndex &index, const QHostAddress &address);
