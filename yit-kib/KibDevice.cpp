#include "KibDevice.h"

#include <QMetaType>

KibDevice::KibDevice(const DeviceIndex &deviceIndex) : ModularVuskDevice(deviceIndex, status), status(deviceIndex)
{
    // Inserted here, it stays across reconnections; it works at absolute addresses.
    legacyModule = QSharedPointer<LegacyDeviceModule>::create(VuskBusInterface(this));
    insertModuleImpl(legacyModule);
    static const bool registered = [] {
        qRegisterMetaType<ModularDeviceConfig>("ModularDeviceConfig");
        qRegisterMetaType<BaseDevCountersMap>("BaseDevCountersMap");
        return true;
    }();
    Q_UNUSED(registered)
    setObjectName(getIdent());
}

KibDevice::~KibDevice() = default;

quint16 KibDevice::softRunBits() const
{
    // A board whose configuration is not known to be written stays out of soft run; it enters it
    // once a configuration with the run enable is written (the cache), and leaves it with the write
    // of the configuration that clears it, not a status read later.
    const bool run = configCacheValid && configCache.kibCoreConfig.rcTrig.runEn != 0
        && config.kibCoreConfig.rcTrig.runEn != 0;
    return quint16(run ? 1u << CONTROL_SOFT_RUN_SHIFT : 0u);
}

bool KibDevice::writeConfig()
{
    if (!phyTrigModule)
        return false;
    const bool blockWritten = phyTrigModule->writeConfig(config.kibCoreConfig);
    const bool controlWritten = legacyModule->regWrite16(REG_CONTROL, softRunBits());
    return blockWritten && controlWritten;
}

bool KibDevice::readStatus()
{
    if (!ModularVuskDevice::readStatus())
        return false;
    const quint16 run = softRunBits();
    tarnu::RegOpVector strobe{tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, run),
                              tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, quint16(run | CONTROL_STATUS_STROBE))};
    if (!regOpExec(strobe))
        return false;
    if (!phyTrigModule)
        return false;
    if (!phyTrigModule->readStatus(&status))
        return false;
    emit statusUpdated(status);
    emit countersUpdated(status.counters);
    return true;
}

void KibDevice::resetAll()
{
    if (!isConnected())
        return;
    tarnu::RegOpVector pulse{tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, CONTROL_SOFT_RESET),
                             tarnu::RegOp(tarnu::OpMode::Write, REG_CONTROL, 0)};
    legacyModule->regOpExecRebased(pulse);
    // The board is back at its factory settings: what it holds must be written anew.
    dropConfigCache();
    syncConfigDeferred();
}

void KibDevice::softClear()
{
    if (isConnected() && phyTrigModule)
        phyTrigModule->softClear();
}

void KibDevice::preRunReset(const QVariant &startEvNum)
{
    ModularVuskDevice::preRunActions(startEvNum);
    softClear();
}

void KibDevice::createModules()
{
    ModularVuskDevice::createModules();
    phyTrigModule = createSingleModule<PhysicalTriggerModule>();
}

void KibDevice::on_deviceConnected()
{
    ModularVuskDevice::on_deviceConnected();
    resetAll();
    if (phyTrigModule && phyTrigModule->isValid())
        emit deviceInfoUpdated(index, ushort(phyTrigModule->auxNch()), ushort(phyTrigModule->phyNch()));
}

void KibDevice::on_deviceDisconnected()
{
    ModularVuskDevice::on_deviceDisconnected();
    if (phyTrigModule) {
        phyTrigModule->deinit();
        phyTrigModule.reset();
    }
    // Status reads stop with the connection: the loss itself is reported once. A board let go on
    // purpose (no address any more) is not lost.
    if (!getHostAddress().isNull()) {
        status.connected = false;
        emit statusUpdated(status);
    }
}
