/*
 * Looks after the map of board configurations and the common configuration beside it. Boards enter
 * the map through findDevice() as copies of the common configuration, and unify_config() later
 * pushes the shared settings out to them. Starting and stopping a run goes through
 * setConfigRunFlags(), which keeps the three run flags of a configuration equal, and isRun() reads
 * the result back from the enabled boards.
 */
#include "BaseDeviceAppConfig.h"

#include <QDebug>

void BaseDeviceAppConfig::removeInvalidEntries()
{
    deviceConfigs.remove(DeviceIndex{0, 0});
    for (auto it = deviceConfigs.begin(); it != deviceConfigs.end();) {
        // erase() returns the iterator after the removed entry, so the loop advances by itself
        // only when the entry stays.
        if (it.key() != it.value().index)
            it = deviceConfigs.erase(it);
        else
            ++it;
    }
}

DeviceIndexEnabledMap BaseDeviceAppConfig::getDeviceIndexEnabledMap() const
{
    DeviceIndexEnabledMap map;
    for (auto it = deviceConfigs.cbegin(); it != deviceConfigs.cend(); ++it)
        map.insert(it.key(), DeviceIndexEnabled(it.key(), it.value().enabled));
    return map;
}

ModularDeviceConfig &BaseDeviceAppConfig::findDevice(const DeviceIndex &index)
{
    auto it = deviceConfigs.find(index);
    if (it == deviceConfigs.end()) {
        ModularDeviceConfig config = commonConfig;
        config.index = index;
        it = deviceConfigs.insert(index, config);
    }
    return it.value();
}

void BaseDeviceAppConfig::unify_config()
{
    for (auto it = deviceConfigs.begin(); it != deviceConfigs.end(); ++it)
        it.value().unify_config(commonConfig);
}

bool BaseDeviceAppConfig::isRun() const
{
    // Disabled boards are not counted: one enabled running board and two disabled ones give 1 and
    // 0, which is a run without a warning.
    int running = 0;
    int stopped = 0;
    for (const ModularDeviceConfig &config : deviceConfigs) {
        if (!config.enabled)
            continue;
        if (config.run)
            ++running;
        else
            ++stopped;
    }
    if (running != 0 && stopped != 0) {
        qWarning("Config has mix (running/stopped) devices");
        return true;
    }
    return running != 0;
}

void setConfigRunFlags(ModularDeviceConfig &config, bool run)
{
    config.run = run;
    config.kibCoreConfig.rcTrig.runEn = run ? 1 : 0;
    config.runEn = run ? 1 : 0;
}

void BaseDeviceAppConfig::setRunFlags()
{
    // The common flags go up too, so a board that findDevice() adds during the run copies them
    // raised.
    setConfigRunFlags(commonConfig, true);
    for (auto it = deviceConfigs.begin(); it != deviceConfigs.end(); ++it)
        setConfigRunFlags(it.value(), it.value().enabled);
}

void BaseDeviceAppConfig::clearRunFlags()
{
    setConfigRunFlags(commonConfig, false);
    for (auto it = deviceConfigs.begin(); it != deviceConfigs.end(); ++it)
        setConfigRunFlags(it.value(), false);
}

bool operator==(const BaseDeviceAppConfig &a, const BaseDeviceAppConfig &b)
{
    return qem::fieldsEqual(a, b);
}
