/*
 * Gives the modular board its own status record and, once the base has initialised the modules,
 * sends out the values they hold. A missing module or value is passed over without a signal, so a
 * receiver cannot count on getting one.
 */
#include "WoxKibDevice.h"

#include <qem-daq/core/MetaTypeOnce.h>

WoxKibDevice::WoxKibDevice(const DeviceIndex &deviceIndex, QObject *parent)
    : ModularVuskDevice(deviceIndex, status, parent)
{
    // A member is constructed after the base class, so the index can be entered no earlier than
    // here.
    status.index = deviceIndex;
    registerMetaTypeOnce<Ek24TtlIoBuildParams>("Ek24TtlIoBuildParams");
    registerMetaTypeOnce<Ek24TtlIoConfig>("Ek24TtlIoConfig");
    registerMetaTypeOnce<WoxKibBuildParams>("WoxKibBuildParams");
}

WoxKibDevice::~WoxKibDevice() = default;

bool WoxKibDevice::writeConfig()
{
    return writeConfigAroundSoftRun();
}

void WoxKibDevice::initModules()
{
    ModularVuskDevice::initModules();
    if (const QSharedPointer<WoxKibModule> kib = getFirstModule<WoxKibModule>(); kib && kib->buildParams)
        emit woxKibBpUpdated(index, *kib->buildParams);
    if (const QSharedPointer<Ek24TtlIoModule> ttl = getFirstModule<Ek24TtlIoModule>()) {
        if (ttl->startupConfig)
            emit ek24TtlIoStartupCfgUpdated(index, *ttl->startupConfig);
        if (ttl->buildParams)
            emit ek24TtlIoBpUpdated(index, *ttl->buildParams);
    }
}

void WoxKibDevice::preRunReset(const QVariant &startEvNum)
{
    preRunActions(startEvNum);
}
