/*
 * Keeps no copy of the block's state: count, enables and threshold live in the board's registers,
 * so the getters return what was last written there. The constructor announces the block in the
 * SDB and then writes the channel count, which later sizes the enable lists.
 */
#include "SimulatedGix16SfpTriggerBlock.h"

#include "SimulatedBoard.h"

#include <qem-daq/device/modules/Gix16SfpTriggerModule.h>

using M = Gix16SfpTriggerModule;

SimulatedGix16SfpTriggerBlock::SimulatedGix16SfpTriggerBlock(SimulatedBoard &board, quint64 byteAddr, quint16 nch)
    : m_board(board), m_base(quint16(byteAddr / 2))
{
    m_board.addSdbDevice(QemSdbIds::Gix16SfpTrigger, byteAddr, byteAddr + 2 * M::REG_COUNT - 1,
                         QStringLiteral("Gix16SfpTrigger"));
    setChannelCount(nch);
}

void SimulatedGix16SfpTriggerBlock::setChannelCount(quint16 nch)
{
    m_board.setReg(quint16(m_base + M::REG_BP_NCH), quint16(qMin<int>(nch, M::MAX_CH)));
}

quint16 SimulatedGix16SfpTriggerBlock::channelCount() const
{
    return m_board.reg(quint16(m_base + M::REG_BP_NCH));
}

QVector<bool> SimulatedGix16SfpTriggerBlock::enables(quint16 firstReg) const
{
    // Four 16-bit registers, lowest first, make up the 64-bit mask: channel 17 is bit 1 of the
    // second register.
    quint64 mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= quint64(m_board.reg(quint16(m_base + firstReg + i))) << (16 * i);
    QVector<bool> result(channelCount());
    for (int ch = 0; ch < result.size(); ++ch)
        result[ch] = mask & (quint64(1) << ch);
    return result;
}

QVector<bool> SimulatedGix16SfpTriggerBlock::tofEnables() const
{
    return enables(M::REG_TOF_EN);
}

QVector<bool> SimulatedGix16SfpTriggerBlock::lumEnables() const
{
    return enables(M::REG_LUM_EN);
}

quint16 SimulatedGix16SfpTriggerBlock::tofSumThreshold() const
{
    return m_board.reg(quint16(m_base + M::REG_TOF_SUM_THR));
}
