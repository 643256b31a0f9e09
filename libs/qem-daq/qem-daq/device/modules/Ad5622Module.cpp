/*
 * Writes the preamplifier settings in one batch, either directly or as this block's share of a
 * whole device configuration.
 */
#include "Ad5622Module.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool Ad5622Module::init()
{
    return init_impl();
}

bool Ad5622Module::writeConfig(const Ad5622Config &config)
{
    // The version goes first: it tells the block which preamplifier the codes are for.
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, REG_VERSION, config.version)};
    // With version 0 the baseline and level are not even range-checked, so leftover values there
    // do not cause a refusal.
    if (config.version != 0) {
        if (config.baseline > MAX_CODE || config.level > MAX_CODE) {
            qWarning("Ad5622: baseline %d or level %d out of range", int(config.baseline), int(config.level));
            return false;
        }
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_BASELINE, config.baseline));
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_LEVEL, config.level));
    }
    return regOpExecRebased(ops);
}

bool Ad5622Module::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    // Unchanged settings count as success without bus traffic; full forces the write, whatever the
    // cache holds.
    if (!full && config.preamplifierConfig == cache.preamplifierConfig)
        return true;
    return writeConfig(config.preamplifierConfig);
}
