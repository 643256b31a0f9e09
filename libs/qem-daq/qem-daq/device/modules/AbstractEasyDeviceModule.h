#pragma once
// A module with a bus interface and the register helpers the modules use. Every helper fails without
// touching the bus when the module cannot reach it (see isBusAccessible).

#include "AbstractDeviceModule.h"
#include <qem-daq/device/VuskBusInterface.h>

class AbstractEasyDeviceModule : public AbstractDeviceModule
{
public:
    explicit AbstractEasyDeviceModule(const VuskBusInterface &bus);

    const VuskBusInterface &getBus() const { return m_bus; }
    virtual bool isBusAccessible() const;

    // Addresses relative to the module's base.
    bool regOpExecRebased(tarnu::RegOpVector &ops) const;
    bool regWrite16(quint16 addr, quint16 data) const;
    bool regRead16(quint16 addr, quint16 *data) const;
    bool regRead32(quint16 addr, quint32 *data) const; // low word at addr, high word at addr + 1
    bool memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) const;

private:
    VuskBusInterface m_bus;
};
