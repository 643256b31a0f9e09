#pragma once
// The board object of a Wox trigger/readout controller (kind 0xE6): soft run off around a
// configuration write unless the board runs and on after it when it does, the start-up values of
// its modules once they are initialised (controller build parameters, TTL start-up words, TTL
// build parameters), and the pre-run reset.

#include <qem-daq/device/ModularVuskDevice.h>
#include <qem-daq/device/modules/Ek24TtlIoModule.h>
#include <qem-daq/device/modules/WoxKibModule.h>

#include <lib-common/ConfigBlocks.h>
#include <lib-common/ModularDeviceStatus.h>

#include <QVariant>

class WoxKibDevice : public ModularVuskDevice
{
    Q_OBJECT
public:
    explicit WoxKibDevice(const DeviceIndex &index, QObject *parent = nullptr);
    ~WoxKibDevice() override;

    // True only when every step succeeded; every step runs even after a failed one.
    bool writeConfig() override;

    ModularDeviceStatus status;

signals:
    void woxKibBpUpdated(const DeviceIndex &index, const WoxKibBuildParams &bp) const;
    void ek24TtlIoBpUpdated(const DeviceIndex &index, const Ek24TtlIoBuildParams &bp) const;
    void ek24TtlIoStartupCfgUpdated(const DeviceIndex &index, const Ek24TtlIoConfig &bp) const;

public slots:
    void preRunReset(const QVariant &startEvNum);

protected:
    // The base first; then the start-up values, the TTL words before the TTL build parameters so
    // that the dispatcher holds the words when the parameters make it fill the board's list.
    void initModules() override;
};
