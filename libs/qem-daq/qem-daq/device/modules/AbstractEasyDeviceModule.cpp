/*
 * Puts the accessibility check in front of the module's bus calls, then leaves addressing and
 * range checks to the bus interface.
 */
#include "AbstractEasyDeviceModule.h"

AbstractEasyDeviceModule::AbstractEasyDeviceModule(const VuskBusInterface &bus) : m_bus(bus) {}

// An override that adds a condition takes effect in the register and memory helpers alike, since
// they ask here first.
bool AbstractEasyDeviceModule::isBusAccessible() const
{
    return m_bus.device() != nullptr;
}

bool AbstractEasyDeviceModule::regOpExecRebased(tarnu::RegOpVector &ops) const
{
    return isBusAccessible() && m_bus.regOpExecRebased(ops);
}

bool AbstractEasyDeviceModule::regWrite16(quint16 addr, quint16 data) const
{
    return isBusAccessible() && m_bus.regWrite16(addr, data);
}

bool AbstractEasyDeviceModule::regRead16(quint16 addr, quint16 *data) const
{
    return isBusAccessible() && m_bus.regRead16(addr, data);
}

bool AbstractEasyDeviceModule::regRead32(quint16 addr, quint32 *data) const
{
    quint16 low = 0;
    quint16 high = 0;
    // Both halves travel in one batch, and the caller's value changes only if it succeeds: low
    // 0x5678 and high 0x1234 give 0x12345678.
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, addr, 0, &low),
                           tarnu::RegOp(tarnu::OpMode::Read, quint16(addr + 1), 0, &high)};
    if (!regOpExecRebased(ops))
        return false;
    if (data)
        *data = quint32(low) | (quint32(high) << 16);
    return true;
}

bool AbstractEasyDeviceModule::memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) const
{
    return isBusAccessible() && m_bus.memReadBlk(address, count, words);
}
