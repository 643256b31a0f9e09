#include "GixDecDesModule.h"

#include <lib-common/ModularDeviceStatus.h>

bool GixDecDesModule::init()
{
    m_nch.reset();
    if (!init_impl())
        return false;
    quint16 nch = 0;
    if (!regRead16(REG_BP_NCH, &nch))
        return false;
    m_nch = quint16(qMin<int>(nch, MAX_CH));
    return true;
}

std::optional<GixDecDesStatus> GixDecDesModule::readStatus() const
{
    if (!m_nch)
        return std::nullopt;
    QVector<quint16> words(*m_nch * CH_WORDS);
    tarnu::RegOpVector ops;
    for (int ch = 0; ch < *m_nch; ++ch)
        for (int w : {int(CH_STATUS), int(CH_BIT_SLIP), int(CH_IDELAY), int(CH_RX_CODE_ERR_CNT), CH_RX_CODE_ERR_CNT + 1})
            ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_CHANNELS + ch * CH_WORDS + w), 0,
                                    &words[ch * CH_WORDS + w]));
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return std::nullopt;
    GixDecDesStatus status(*m_nch);
    for (int ch = 0; ch < *m_nch; ++ch) {
        const quint16 *record = words.constData() + ch * CH_WORDS;
        status[ch].status = record[CH_STATUS];
        status[ch].bitSlip = record[CH_BIT_SLIP];
        status[ch].iDelay = record[CH_IDELAY];
        status[ch].rxCodeErrCnt = quint32(record[CH_RX_CODE_ERR_CNT]) | (quint32(record[CH_RX_CODE_ERR_CNT + 1]) << 16);
    }
    return status;
}

bool GixDecDesModule::readModularStatus(ModularDeviceStatus *status)
{
    status->gixDecDesStatus = readStatus();
    return status->gixDecDesStatus.has_value();
}
