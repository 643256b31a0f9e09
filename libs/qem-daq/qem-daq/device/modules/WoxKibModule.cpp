/*
 * Reads the build parameters at initialisation and writes the logic settings, thresholds, lookup
 * table and per-channel input settings in one batch. writeConfig depends on a successful init(),
 * because the channel count limits the per-channel writes. The modular write leaves the board
 * alone when the settings equal the cached ones, unless a full write is requested.
 */
#include "WoxKibModule.h"

#include <lib-common/ModularDeviceConfig.h>

bool WoxKibModule::init()
{
    // Emptied before anything can fail, so that writeConfig refuses after an unsuccessful init().
    buildParams.reset();
    if (!init_impl())
        return false;
    WoxKibBuildParams params;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BP_NCH, 0, &params.nch),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_NPHYTRIG, 0, &params.nPhyTrig)};
    if (!regOpExecRebased(ops))
        return false;
    buildParams = params;
    return true;
}

bool WoxKibModule::writeConfig(const WoxKibConfig &config)
{
    if (!buildParams)
        return false;
    tarnu::RegOpVector ops{
        tarnu::RegOp(tarnu::OpMode::Write, REG_EAST_LOGIC, quint16(config.eastLogic)),
        tarnu::RegOp(tarnu::OpMode::Write, REG_EAST_THR, config.eastThr),
        tarnu::RegOp(tarnu::OpMode::Write, REG_WEST_LOGIC, quint16(config.westLogic)),
        tarnu::RegOp(tarnu::OpMode::Write, REG_WEST_THR, config.westThr),
        tarnu::RegOp(tarnu::OpMode::Write, REG_OUT_LOGIC, quint16(config.outLogic)),
    };
    // The whole table is written; entries that the configuration does not supply become 0.
    for (int i = 0; i < LUT_WORDS; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_PHY_TRIG_LUT + i), config.phyTrigLut.value(i, 0)));
    // The reported count is capped at MAX_CH. Both loops below also stop at the end of their list:
    // with 8 channels and 5 entries, channels 5 to 7 are not written, and surplus entries are
    // ignored without an error.
    const int channels = qMin<int>(buildParams->nch, MAX_CH);
    for (int ch = 0; ch < qMin(channels, config.inShaper.size()); ++ch)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_IN_SHAPER + ch), config.inShaper.at(ch)));
    for (int ch = 0; ch < qMin(channels, config.inDelay.size()); ++ch)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_IN_DELAY + ch), config.inDelay.at(ch)));
    return regOpExecRebased(ops);
}

bool WoxKibModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.woxKibConfig == cache.woxKibConfig)
        return true;
    return writeConfig(config.woxKibConfig);
}
