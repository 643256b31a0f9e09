/*
 * Caches the firmware's build counts at init; the settings write and the status read size their
 * register batches from that cache, so both depend on a successful init. Each operation collects
 * its register accesses in one batch and runs it once. Read results reach the caller only after
 * the whole batch has succeeded.
 */
#include "HovInputModule.h"

#include "HovRegWords.h"

bool HovInputModule::init()
{
    // Drop the old counts first, so a failed re-init can't leave limits from an earlier one in
    // use.
    m_buildParams.reset();
    if (!init_impl())
        return false;
    HovInputBuildParams params;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BUILD_NCH, 0, &params.nCh),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BUILD_NHIST, 0, &params.nHist),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BUILD_NCE, 0, &params.nCe)};
    if (!regOpExecRebased(ops))
        return false;
    m_buildParams = params;
    return true;
}

bool HovInputModule::writeConfig(const QMap<int, HovInputChConfig> &inputs)
{
    const int nHist = m_buildParams ? qMin(int(m_buildParams->nHist), MAX_HISTS) : 0;
    tarnu::RegOpVector ops;
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
        if (it.key() < 0 || it.key() >= nHist)
            continue; // the firmware has no such histogram
        // Four consecutive words per histogram: histogram 5 starts at 0x40 + 5 * 4 = 0x54.
        const quint16 base = quint16(REG_INPUT_CFG + it.key() * INPUT_CFG_WORDS);
        ops << tarnu::RegOp(tarnu::OpMode::Write, base, it->inverted)
            << tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 1), it->ch)
            << tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 2), it->ceLut)
            << tarnu::RegOp(tarnu::OpMode::Write, quint16(base + 3), it->gateLut);
    }
    // No matching entry means nothing to write, which counts as success.
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool HovInputModule::readStatus(HovInputStatus *status) const
{
    if (!m_buildParams)
        return false;
    // The cap of 0x30 inputs ends the reads at 0x3F, just below the settings at REG_INPUT_CFG.
    const int nCe = qMin(int(m_buildParams->nCe), MAX_CE_INPUTS);
    QVector<quint16> words(4 + nCe);
    tarnu::RegOpVector ops;
    hovregs::appendReads(ops, REG_STATUS, 2, words, 0);
    hovregs::appendReads(ops, REG_FLAGS, 2, words, 2); // flags, channel states
    hovregs::appendReads(ops, REG_CE_INPUTS, nCe, words, 4);
    if (!regOpExecRebased(ops))
        return false;
    if (status) {
        status->status = quint32(hovregs::combine(words, 0, 2));
        status->flags = words[2];
        status->chStates = words[3];
        status->ceInputs.resize(nCe);
        for (int i = 0; i < nCe; ++i)
            status->ceInputs[i].flags = words[4 + i];
    }
    return true;
}

QVector<quint64> HovInputModule::readCmpState(int count) const
{
    if (count <= 0)
        return {};
    QVector<quint16> words(count);
    tarnu::RegOpVector ops;
    // Every operation reads the same address, because each read takes a new sample; sample i lands
    // in words[i].
    for (int i = 0; i < count; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, REG_CMP_STATE, 0, &words[i]));
    if (!regOpExecRebased(ops))
        return {};
    QVector<quint64> states(count);
    for (int i = 0; i < count; ++i)
        states[i] = words[i];
    return states;
}
