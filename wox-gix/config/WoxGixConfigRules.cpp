/*
 * Edits a configuration in place and tells the caller whether anything changed. The list that
 * shownTtlIoConfig finds is also the starting point of unifyTtlIoConfigs, which completes it and
 * spreads it through applyTtlIoConfig, so what an editor shows and what the units receive come
 * from one rule.
 */
#include "WoxGixConfigRules.h"

namespace WoxGixConfigRules {

GixTtlIoControlConfig shownTtlIoConfig(const BaseDeviceAppConfig &config, DeviceId kind)
{
    for (auto it = config.deviceConfigs.cbegin(); it != config.deviceConfigs.cend(); ++it)
        if (it.key().deviceId == kind && !it.value().gixTtlIoConfig.isEmpty())
            return it.value().gixTtlIoConfig;
    return GixTtlIoControlConfig();
}

bool ttlIoPartChanged(const BaseDeviceAppConfig &held, const BaseDeviceAppConfig &next, DeviceId kind)
{
    // Boards of other kinds count here as well: adding a 0xE5 unit gives true even when the kind
    // asked about is 0xE4.
    if (held.deviceConfigs.size() != next.deviceConfigs.size())
        return true;
    // Both maps are walked in step and only the first is tested for its end, which is valid
    // because the sizes were found equal above.
    for (auto a = held.deviceConfigs.cbegin(), b = next.deviceConfigs.cbegin(); a != held.deviceConfigs.cend(); ++a, ++b) {
        if (a.key() != b.key())
            return true;
        if (a.key().deviceId == kind && a.value().gixTtlIoConfig != b.value().gixTtlIoConfig)
            return true;
    }
    return false;
}

bool unifyTtlIoConfigs(BaseDeviceAppConfig *config, DeviceId kind,
                       const QMap<DeviceIndex, GixTtlIoControlConfig> &startupCfgs)
{
    std::optional<GixTtlIoControlConfig> seed;
    for (const GixTtlIoControlConfig &startup : startupCfgs)
        if (!startup.isEmpty()) {
            seed = startup;
            break;
        }
    GixTtlIoControlConfig reference = shownTtlIoConfig(*config, kind);
    // Without a unit list and without a start-up setting there is nothing to spread, and the
    // configuration stays as it is.
    if (reference.isEmpty()) {
        if (!seed)
            return false;
        reference = *seed;
    } else if (seed) {
        // Only missing entries at the end are filled in. With 2 entries in the unit list and 4 in
        // the start-up setting, entries 0 and 1 stay and 2 and 3 are appended; a list at least as
        // long as the setting is left alone.
        while (reference.size() < seed->size())
            reference.append(seed->at(reference.size()));
    }
    return applyTtlIoConfig(config, kind, reference);
}

bool applyTtlIoConfig(BaseDeviceAppConfig *config, DeviceId kind, const GixTtlIoControlConfig &list)
{
    bool changed = false;
    for (auto it = config->deviceConfigs.begin(); it != config->deviceConfigs.end(); ++it) {
        // Units that already hold the list are skipped, so a second call with the same list
        // returns false.
        if (it.key().deviceId != kind || it.value().gixTtlIoConfig == list)
            continue;
        it.value().gixTtlIoConfig = list;
        changed = true;
    }
    return changed;
}

bool setTofTtlLogicOr(BaseDeviceAppConfig *config, bool logicOr)
{
    if (config->commonConfig.gixTofTtlLogicOr == logicOr)
        return false;
    config->commonConfig.gixTofTtlLogicOr = logicOr;
    // Must follow the assignment, since it copies the common settings into the boards and would
    // otherwise spread the old flag.
    config->unify_config();
    return true;
}

} // namespace WoxGixConfigRules
