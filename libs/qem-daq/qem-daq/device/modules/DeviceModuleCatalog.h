#pragma once
// The framework's family modules that a board base builds from the self-description besides its own
// three blocks (trigger control, baseline correction, threshold DACs).

#include "AbstractDeviceModule.h"
#include <qem-daq/device/QemSdbIds.h>
#include <qem-daq/device/VuskBusInterface.h>

#include <QSharedPointer>

namespace DeviceModuleCatalog {

// The module for a block of product id `id`; null for an id the catalogue does not hold.
QSharedPointer<AbstractDeviceModule> create(QEM_SDB_ID id, const VuskBusInterface &bus);

} // namespace DeviceModuleCatalog
