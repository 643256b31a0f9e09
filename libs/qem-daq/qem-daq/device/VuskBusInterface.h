#pragma once
// The part of a board's register space one module works in. Built from a self-description record,
// it covers that record's range (byte addresses halved: registers are 16-bit words); built without
// one, it has no range and addresses are absolute.

#include "RegOp.h"

#include <lib-common/StatusBlocks.h>

#include <QPointer>
#include <QVector>

#include <optional>

class QtVuskDevice;

class VuskBusInterface
{
public:
    VuskBusInterface() = default;
    explicit VuskBusInterface(QtVuskDevice *device);
    VuskBusInterface(QtVuskDevice *device, const SdbDevice &record);

    QtVuskDevice *device() const;
    bool hasSdbRecord() const { return m_record.has_value(); }
    const std::optional<SdbDevice> &sdbRecord() const { return m_record; }
    quint32 baseAddr() const { return m_base; } // word address
    quint32 lastAddr() const { return m_last; } // word address, inclusive

    // Absolute addresses.
    bool regOpExec(tarnu::RegOpVector &ops) const;
    // Addresses relative to the base; with a record every address must lie inside its range.
    bool regOpExecRebased(tarnu::RegOpVector &ops) const;
    bool regWrite16(quint16 addr, quint16 data) const;
    bool regRead16(quint16 addr, quint16 *data) const;
    // Word address in the board's 32-bit memory, its own address space (not rebased).
    bool memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) const;

private:
    QPointer<QtVuskDevice> m_device;
    std::optional<SdbDevice> m_record;
    quint32 m_base = 0;
    quint32 m_last = 0;
};
