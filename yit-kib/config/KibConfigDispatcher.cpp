/*
 * Each setter writes one block into the shared cache, unifies it and commits it;
 * sendConfigKeyCache then hands the blocks to the editors after the base class has sent its part.
 */
#include "KibConfigDispatcher.h"

KibConfigDispatcher *KibConfigDispatcher::instance()
{
    static KibConfigDispatcher dispatcher(nullptr);
    return &dispatcher;
}

KibConfigDispatcher::KibConfigDispatcher(QObject *parent) : ReadoutAppConfigDispatcher(parent) {}

KibConfigDispatcher::~KibConfigDispatcher() = default;

void KibConfigDispatcher::setPhyTrigCfg(const PhysicalTriggerConfig &cfg)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    // Replaces the whole block, including the rcTrig and spill parts that the other two setters
    // write, so cfg must carry their current values.
    cache.commonConfig.kibCoreConfig = cfg;
    cache.commonConfig.kibCoreConfig.unifyAuxTrig();
    // Carries the common block to the boards, so it must follow every change to that block.
    cache.unify_config();
    incrementConfigKey(false);
}

void KibConfigDispatcher::setRcTrigCfg(const RcTrigConfig &cfg)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    cache.commonConfig.kibCoreConfig.rcTrig = cfg;
    cache.commonConfig.kibCoreConfig.unifyAuxTrig();
    cache.unify_config();
    incrementConfigKey(false);
}

void KibConfigDispatcher::setSpillCfg(const SpillConfig &cfg)
{
    BaseDeviceAppConfig &cache = getAppConfigCache();
    cache.commonConfig.kibCoreConfig.spill = cfg;
    cache.unify_config();
    incrementConfigKey(false);
}

void KibConfigDispatcher::deviceInfoUpdated(const DeviceIndex &, ushort, ushort) {}

void KibConfigDispatcher::sendConfigKeyCache()
{
    ReadoutAppConfigDispatcher::sendConfigKeyCache();
    // A copy, so that all three signals carry one state even if a receiver changes the cache
    // meanwhile.
    const PhysicalTriggerConfig block = getAppConfigCache().commonConfig.kibCoreConfig;
    emit spillCfgChanged(block.spill);
    emit rcTrigCfgChanged(block.rcTrig);
    emit phyTrigCfgChanged(block);
}
