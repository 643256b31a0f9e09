/*
 * Reads the per-channel link records of a decoder block and writes its channel reset mask. init()
 * stores the build parameters as reported, and separately a limited channel count in m_nch, which
 * the other methods use for loops and buffers. Until init() has set that count, reads return empty
 * and writes return false. Resets reach the block through the modular configuration, and records
 * go back through the modular status.
 */
#include "GixDecDesModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>
#include <lib-common/ModularDeviceStatus.h>

namespace {

[[maybe_unused]] const int registeredTypes = [] {
    qRegisterMetaType<GixDecDesBuildParams>("GixDecDesBuildParams");
    return 1;
}();

} // namespace

bool GixDecDesModule::init()
{
    m_nch.reset();
    buildParams.reset();
    if (!init_impl())
        return false;
    quint16 words[REG_BP_WORDS] = {};
    tarnu::RegOpVector ops;
    tarnu::appendReadWords(ops, REG_BP_NCH, words, REG_BP_WORDS);
    if (!regOpExecRebased(ops))
        return false;
    // Positional initialization: the order of the register words must match the order of the
    // struct's fields.
    buildParams = GixDecDesBuildParams{words[0], words[1], words[2], words[3], words[4], words[5]};
    // buildParams->nch keeps the raw value and may exceed MAX_CH, so sizes and addresses must come
    // from m_nch.
    m_nch = quint16(qMin<int>(words[0], MAX_CH));
    return true;
}

std::optional<GixDecDesStatus> GixDecDesModule::readStatus() const
{
    if (!m_nch)
        return std::nullopt;
    // The buffer mirrors the register layout, unused words included, so a word has the same offset
    // in both. It must not be resized before the batch runs, since the operations point into it.
    QVector<quint16> words(*m_nch * CH_WORDS);
    tarnu::RegOpVector ops;
    // Only the five used words of each eight-word record are read. The input delay of channel 3,
    // for example, is at 0x10 + 3 * 8 + 2 = 0x2A and lands in words[26].
    for (int ch = 0; ch < *m_nch; ++ch)
        for (int w : {int(CH_STATUS), int(CH_BIT_SLIP), int(CH_IDELAY), int(CH_RX_CODE_ERR_CNT), CH_RX_CODE_ERR_CNT + 1})
            ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_CHANNELS + ch * CH_WORDS + w), 0,
                                    &words[ch * CH_WORDS + w]));
    // A block with no channels gives an empty list, which counts as a successful read.
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return std::nullopt;
    GixDecDesStatus status(*m_nch);
    for (int ch = 0; ch < *m_nch; ++ch) {
        const quint16 *record = words.constData() + ch * CH_WORDS;
        status[ch].status = record[CH_STATUS];
        status[ch].bitSlip = record[CH_BIT_SLIP];
        status[ch].iDelay = record[CH_IDELAY];
        // The low word comes first: 0x0002 followed by 0x0001 gives 0x00010002, or 65538. Widening
        // before the shift keeps the high word out of signed int arithmetic.
        status[ch].rxCodeErrCnt = quint32(record[CH_RX_CODE_ERR_CNT]) | (quint32(record[CH_RX_CODE_ERR_CNT + 1]) << 16);
    }
    return status;
}

bool GixDecDesModule::readModularStatus(ModularDeviceStatus *status)
{
    status->gixDecDesStatus = readStatus();
    return status->gixDecDesStatus.has_value();
}

bool GixDecDesModule::writeResets(const QVector<bool> &resets)
{
    if (!m_nch)
        return false;
    QVector<bool> present = resets;
    if (present.size() > *m_nch)
        present.resize(*m_nch);
    tarnu::RegOpVector ops;
    tarnu::appendWriteWords(ops, REG_RESET_MASK, tarnu::flagMask(present), 4);
    return regOpExecRebased(ops);
}

bool GixDecDesModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.gixDecDesReset == cache.gixDecDesReset)
        return true;
    return writeResets(config.gixDecDesReset);
}
