/*
 * Packs the per-channel enables into 64-bit masks and writes them with the sum threshold in one
 * batch. init() supplies the channel count, which limits the masks.
 */
#include "Gix16SfpTriggerModule.h"

#include <lib-common/ModularDeviceConfig.h>

bool Gix16SfpTriggerModule::init()
{
    buildParams.reset();
    if (!init_impl())
        return false;
    Gix16SfpTriggerBuildParams params;
    if (!regRead16(REG_BP_NCH, &params.nch))
        return false;
    buildParams = params;
    return true;
}

quint64 Gix16SfpTriggerModule::enableMask(const QVector<bool> &enables, int channels)
{
    quint64 mask = 0;
    // The smallest of the three limits wins; MAX_CH keeps the shift below the 64 bits of the mask.
    // Enables {true, false, true} give binary 101, or 5.
    for (int ch = 0; ch < qMin(qMin(channels, MAX_CH), enables.size()); ++ch)
        if (enables.at(ch))
            mask |= quint64(1) << ch;
    return mask;
}

bool Gix16SfpTriggerModule::writeConfig(const QVector<bool> &tofEn, const QVector<bool> &lumEn, quint16 tofSumThr)
{
    if (!buildParams)
        return false;
    const quint64 tof = enableMask(tofEn, buildParams->nch);
    const quint64 lum = enableMask(lumEn, buildParams->nch);
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, REG_TOF_SUM_THR, tofSumThr)};
    // All four words are written, so channels without an enable are cleared. Channel 20 is bit 4
    // of word 1, at REG_TOF_EN + 1.
    for (int i = 0; i < 4; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_TOF_EN + i), quint16(tof >> (16 * i))));
    for (int i = 0; i < 4; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_LUM_EN + i), quint16(lum >> (16 * i))));
    return regOpExecRebased(ops);
}

bool Gix16SfpTriggerModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache,
                                               bool full)
{
    // One changed field is enough to write all three, since writeConfig() sends them together.
    if (!full && config.gix16SfpTofEn == cache.gix16SfpTofEn && config.gix16SfpLumEn == cache.gix16SfpLumEn
        && config.gix16SfpTofSumThr == cache.gix16SfpTofSumThr)
        return true;
    return writeConfig(config.gix16SfpTofEn, config.gix16SfpLumEn, config.gix16SfpTofSumThr);
}
