/*
 * Pure functions of the configuration and the boards' reports, which hold no state of their own.
 * Only enabled boards count: both the limits and the shaper rule look up each enabled board's
 * report and pass over boards that have none.
 */
#include "AdcConfigRules.h"

#include <algorithm>
#include <limits>

ReadoutWindowLimits readoutWindowLimits(const BaseDeviceAppConfig &config,
                                        const QMap<DeviceIndex, AdcBuildParams> &buildParams)
{
    ReadoutWindowLimits limits;
    limits.latencyMaximum = std::numeric_limits<int>::max();
    limits.sizeMaximum = std::numeric_limits<int>::max();
    for (const DeviceIndex &board : config.getDeviceIndexEnabledMap().getEnabled()) {
        const auto it = buildParams.constFind(board);
        if (it == buildParams.cend())
            continue;
        limits.enabled = true;
        limits.latencyMaximum = std::min(limits.latencyMaximum, int(it->maxLatency));
        limits.sizeMaximum = std::min(limits.sizeMaximum, int(it->maxWindowSize));
    }
    // With no report the limits still hold their int-maximum starting values, so the current
    // settings replace them.
    if (!limits.enabled) {
        limits.latencyMaximum = commonLatency(config);
        // The window is unsigned; capping it before the cast keeps a huge value from turning
        // negative.
        limits.sizeMaximum = int(std::min<quint32>(config.commonConfig.waveRecConfig.win, std::numeric_limits<int>::max()));
    }
    return limits;
}

int commonLatency(const BaseDeviceAppConfig &config)
{
    // Negative latencies are stored wrapped: 4294967295 reads back as -1.
    return qint32(config.commonConfig.ovikCoreConfig.latency);
}

bool runLogicGroupVisible(const RunLogicConfig &runLogic, bool showRunLogic)
{
    return showRunLogic || (runLogic.countLimitEn && runLogic.countLimit != 0)
        || (runLogic.timeLimitEn && runLogic.timeLimit != 0);
}

bool firFilterGroupVisible(const BaseDeviceAppConfig &config, const QMap<DeviceIndex, ModularDeviceStatus> &statuses)
{
    for (const DeviceIndex &board : config.getDeviceIndexEnabledMap().getEnabled()) {
        const auto it = statuses.constFind(board);
        if (it != statuses.cend() && it->block5.has_value())
            return true;
    }
    return false;
}
