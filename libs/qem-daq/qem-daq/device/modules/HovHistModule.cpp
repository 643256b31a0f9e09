/*
 * Reads the histogram block's layout and optional default settings, writes log and plot settings,
 * and reports progress per histogram. init() fills m_buildParams and, when the block offers
 * defaults, m_histMaps. writeConfig() uses the histogram count to filter map keys, and
 * statusCount() gives the number of records readStatus() fetches. Configuration, default and
 * status records all have a stride of RECORD_WORDS.
 */
#include "HovHistModule.h"

#include "HovRegWords.h"

bool HovHistModule::init()
{
    m_buildParams.reset();
    m_histMaps.reset();
    if (!init_impl())
        return false;
    QVector<quint16> words(9);
    tarnu::RegOpVector ops;
    hovregs::appendReads(ops, REG_MEM_MAP, 9, words, 0);
    if (!regOpExecRebased(ops))
        return false;
    HovHistBuildParams params;
    // The register offsets double as buffer indices, which holds only while the read starts at
    // offset 0 and covers every offset used here.
    params.memMap = words[REG_MEM_MAP];
    params.nHist = words[REG_NHIST];
    params.logBase = quint32(hovregs::combine(words, REG_LOG_BASE, 2));
    params.logSizeLog2 = words[REG_LOG_SIZE_LOG2];
    params.plotBase = quint32(hovregs::combine(words, REG_PLOT_BASE, 2));
    params.plotSizeLog2 = words[REG_PLOT_SIZE_LOG2];
    m_buildParams = params;

    // Without the value 1 the defaults are not read and m_histMaps stays empty, yet init()
    // succeeds.
    if (words[REG_DEFAULTS_PRESENT] == 1) {
        const int n = qMin(int(params.nHist), MAX_HISTS);
        QVector<quint16> records(n * RECORD_WORDS);
        tarnu::RegOpVector defaults;
        hovregs::appendReads(defaults, REG_DEFAULTS, n * RECORD_WORDS, records, 0);
        if (!regOpExecRebased(defaults))
            return false;
        HovHistMaps maps;
        for (int h = 0; h < n; ++h) {
            // A default record holds the log type at word 0, the plot enable at word 1 and the
            // slice time in words 2 and 3, the same layout writeConfig() uses.
            const int at = h * RECORD_WORDS;
            HovHistLogConfig log;
            log.type = quint8(records[at]);
            HovHistPlotConfig plot;
            plot.enabled = quint8(records[at + 1]);
            plot.sliceTime = quint32(hovregs::combine(records, at + 2, 2));
            maps.first.insert(h, log);
            maps.second.insert(h, plot);
        }
        m_histMaps = maps;
    }
    return true;
}

bool HovHistModule::writeConfig(const HovHistConfig &config)
{
    // Before the build parameters are known the count is 0, so every key is filtered out and the
    // call returns true without touching the block.
    const int nHist = m_buildParams ? qMin(int(m_buildParams->nHist), MAX_HISTS) : 0;
    tarnu::RegOpVector ops;
    // Log and plot settings are separate maps and separate words, so a histogram listed in just
    // one map keeps its other setting.
    for (auto it = config.logConfigs.cbegin(); it != config.logConfigs.cend(); ++it)
        if (it.key() >= 0 && it.key() < nHist)
            ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_CONFIG + it.key() * RECORD_WORDS), it->type));
    for (auto it = config.plotConfigs.cbegin(); it != config.plotConfigs.cend(); ++it) {
        if (it.key() < 0 || it.key() >= nHist)
            continue;
        const quint16 base = quint16(REG_CONFIG + it.key() * RECORD_WORDS);
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 1), it->enabled));
        hovregs::appendWrites(ops, quint16(base + 2), it->sliceTime, 2);
    }
    return ops.isEmpty() || regOpExecRebased(ops);
}

int HovHistModule::statusCount() const
{
    // When set, m_histCount takes precedence over the count the block reported; either way the
    // result is at most MAX_HISTS.
    if (m_histCount)
        return qMin(int(*m_histCount), MAX_HISTS);
    return m_buildParams ? qMin(int(m_buildParams->nHist), MAX_HISTS) : 0;
}

bool HovHistModule::readStatus(HovHistStatus *status) const
{
    // Required even when m_histCount is set, so status is refused until init() has read the
    // parameters.
    if (!m_buildParams)
        return false;
    const int n = statusCount();
    QVector<quint16> words(n * RECORD_WORDS);
    tarnu::RegOpVector ops;
    hovregs::appendReads(ops, REG_STATUS, n * RECORD_WORDS, words, 0);
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return false;
    // A null status still performs the read and only reports whether it worked.
    if (status) {
        status->channels.resize(n);
        for (int h = 0; h < n; ++h) {
            // Words 0 and 1 of a record are the state, words 2 and 3 the number of slices written.
            status->channels[h].state = quint32(hovregs::combine(words, h * RECORD_WORDS, 2));
            status->channels[h].slicesWritten = quint32(hovregs::combine(words, h * RECORD_WORDS + 2, 2));
        }
    }
    return true;
}

std::optional<HovHistStatus> HovHistModule::readStatus() const
{
    HovHistStatus status;
    if (!readStatus(&status))
        return std::nullopt;
    return status;
}
