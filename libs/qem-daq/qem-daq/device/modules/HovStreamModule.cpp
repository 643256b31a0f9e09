/*
 * Caches the histogram count at init, then packs the stream settings into one write batch. The two
 * flag lists become 64-bit masks, each spread over four registers, low word first.
 */
#include "HovStreamModule.h"

#include "HovRegWords.h"

bool HovStreamModule::init()
{
    m_buildParams.reset();
    if (!init_impl())
        return false;
    HovStreamBuildParams params;
    if (!regRead16(REG_BUILD_HIST_CE_COUNT, &params.histCeCount))
        return false;
    m_buildParams = params;
    return true;
}

bool HovStreamModule::writeConfig(const HovStreamConfig &config)
{
    quint64 ceMonitor = 0;
    // Entries 0 and 2 set give 0x5; missing entries stay 0 and entries past 63 are dropped.
    for (int i = 0; i < config.ceMonitorEn.size() && i < MAX_FLAGS; ++i)
        if (config.ceMonitorEn[i])
            ceMonitor |= quint64(1) << i;
    quint64 histCe = 0;
    const int histCeCount = m_buildParams ? qMin(int(m_buildParams->histCeCount), MAX_FLAGS) : 0;
    // The size check comes first, so a short list falls back to the default instead of being read
    // past its end.
    for (int h = 0; h < histCeCount; ++h)
        if (h < config.histCeEn.size() ? config.histCeEn[h] : HovStreamConfig::HIST_CE_DEF)
            histCe |= quint64(1) << h;

    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, REG_ENABLED, config.enabled),
                           tarnu::RegOp(tarnu::OpMode::Write, REG_PKT_TIMEOUT, config.pktTimeout)};
    hovregs::appendWrites(ops, REG_SLICE, config.slice, 2);
    hovregs::appendWrites(ops, REG_CE_MONITOR_EN, ceMonitor, 4);
    hovregs::appendWrites(ops, REG_HIST_CE_EN, histCe, 4);
    return regOpExecRebased(ops);
}
