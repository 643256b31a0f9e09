/*
 * Passes the pre-run reset on to the framework's board class and, after each connection, announces
 * the start-up TTL setting of a single module if there is one.
 */
#include "WoxGixDevice.h"

#include <qem-daq/device/modules/GixTtlIoControlModule.h>

#include <QDebug>

WoxGixDevice::WoxGixDevice(const DeviceIndex &index, QObject *parent) : ModularVuskDevice(index, status, parent)
{
    // Set in the body because members are constructed after the base class; status does not exist
    // before that.
    status.index = index;
}

WoxGixDevice::~WoxGixDevice() = default;

void WoxGixDevice::preRunReset(const QVariant &startEvNum)
{
    preRunActions(startEvNum);
}

void WoxGixDevice::on_deviceConnected()
{
    ModularVuskDevice::on_deviceConnected();
    const QMap<int, QSharedPointer<GixTtlIoControlModule>> modules = getModules<GixTtlIoControlModule>();
    if (modules.isEmpty())
        return;
    // QMap sorts by key, so this is the module with the lowest key. The check above is required,
    // since first() must not be called on an empty map.
    const QSharedPointer<GixTtlIoControlModule> &first = modules.first();
    if (!first->startupConfig)
        return;
    qInfo().noquote() << QStringLiteral("[%1] TTL start-up setting: %2").arg(getIdent(), first->startupConfig->toString());
    emit ttlIoStartupCfg(index, *first->startupConfig);
}
