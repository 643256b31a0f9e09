/*
 * Passes a module's register and memory access on to its board, shifting relative addresses by the
 * module's base. The board is held through a QPointer, so each access fails cleanly once the board
 * object is gone.
 */
#include "VuskBusInterface.h"

#include "QtVuskDevice.h"

VuskBusInterface::VuskBusInterface(QtVuskDevice *device) : m_device(device) {}

// Byte range 0x200 to 0x21F becomes word range 0x100 to 0x10F, both ends included.
VuskBusInterface::VuskBusInterface(QtVuskDevice *device, const SdbDevice &record)
    : m_device(device), m_record(record), m_base(quint32(record.addrFirst / 2)), m_last(quint32(record.addrLast / 2))
{}

QtVuskDevice *VuskBusInterface::device() const
{
    return m_device.data();
}

bool VuskBusInterface::regOpExec(tarnu::RegOpVector &ops) const
{
    QtVuskDevice *device = m_device.data();
    return device && device->regOpExec(ops);
}

bool VuskBusInterface::regOpExecRebased(tarnu::RegOpVector &ops) const
{
    QtVuskDevice *device = m_device.data();
    if (!device)
        return false;
    // Shifting a copy keeps the caller's addresses relative, so the batch can be run again.
    tarnu::RegOpVector rebased = ops;
    for (tarnu::RegOp &op : rebased) {
        // The 32-bit sum shows an overflow that 16 bits would wrap; one bad address refuses the
        // batch before anything is sent.
        const quint32 address = m_base + op.addr;
        if (address > 0xFFFF || (m_record && address > m_last))
            return false;
        op.addr = quint16(address);
    }
    if (!device->regOpExec(rebased))
        return false;
    for (int i = 0; i < ops.size(); ++i)
        ops[i].data = rebased[i].data;
    return true;
}

bool VuskBusInterface::regWrite16(quint16 addr, quint16 data) const
{
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, addr, data)};
    return regOpExecRebased(ops);
}

bool VuskBusInterface::regRead16(quint16 addr, quint16 *data) const
{
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, addr, 0, data)};
    return regOpExecRebased(ops);
}

bool VuskBusInterface::memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) const
{
    QtVuskDevice *device = m_device.data();
    return device && device->memReadBlk(address, count, words);
}
