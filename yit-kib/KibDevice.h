#pragma once
// The board object of one trigger/readout controller of experiment Yit (kind 0xE3): its
// physical-trigger block, the control register 0x40 (soft run, status strobe, soft reset), the
// spill status and counter reads, and the announcement of its channel counts after connection.
// It writes its own registers; the framework's configuration write is never called.

#include "YitKibStatus.h"

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/LegacyDeviceModule.h>
#include <qem-daq/device/modules/PhysicalTriggerModule.h>

#include <QSharedPointer>
#include <QVariant>

class KibDevice : public ModularVuskDevice
{
    Q_OBJECT
public:
    static constexpr DeviceId DeviceKind = 0xE3;
    // Control register: written whole, never read back.
    static constexpr quint16 REG_CONTROL = 0x40;
    static constexpr quint16 CONTROL_SOFT_RESET = 0x0001;
    static constexpr quint16 CONTROL_STATUS_STROBE = 0x0002;
    static constexpr int CONTROL_SOFT_RUN_SHIFT = 15;

    explicit KibDevice(const DeviceIndex &index);
    ~KibDevice() override;

    bool readStatus() override;
    bool writeConfig() override;

    const YitKibStatus &getStatus() const { return status; }
    QSharedPointer<LegacyDeviceModule> getLegacyModule() const { return legacyModule; }
    QSharedPointer<PhysicalTriggerModule> getPhyTrigModule() const { return phyTrigModule; }
    // The soft-run bit of the control register: the run flag of the configuration last written
    // completely, 0 while no complete write is known and 0 from the write of a configuration whose
    // run flag is clear.
    quint16 softRunBits() const;

public slots:
    void preRunReset(const QVariant &startEvNum);
    // Pulses the soft reset, then writes the configuration again (the reset loses it).
    void resetAll();
    void softClear();
    void on_deviceConnected() override;
    void on_deviceDisconnected() override;

signals:
    void statusUpdated(const YitKibStatus &status) const;
    void countersUpdated(const BaseDevCountersMap &counters) const;
    void deviceInfoUpdated(const DeviceIndex &index, ushort auxNch, ushort phyNch) const;

protected:
    void createModules() override;

private:
    YitKibStatus status;
    QSharedPointer<LegacyDeviceModule> legacyModule;
    QSharedPointer<PhysicalTriggerModule> phyTrigModule;
};
