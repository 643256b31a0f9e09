#pragma once
// The three flags that mark a board's (or the common) configuration as running: run, the RC-trigger
// run enable and the board's own run enable.

#include <lib-common/BaseDeviceAppConfig.h>

inline bool runFlagsAre(const ModularDeviceConfig &config, bool run)
{
    const quint8 flag = run ? 1 : 0;
    return config.run == run && config.runEn == flag && config.kibCoreConfig.rcTrig.runEn == flag;
}
