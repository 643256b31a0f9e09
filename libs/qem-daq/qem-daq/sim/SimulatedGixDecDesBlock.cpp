/*
 * Lays out the link decoder block in the board's registers: a part with the build words, a reset
 * mask and one record of CH_WORDS registers per link. Link states are written and read through
 * those records, so a bus read sees the same values as chStatus. m_nch is the one value kept
 * outside the registers; it bounds the link numbers accepted here and sizes the list of resets.
 */
#include "SimulatedGixDecDesBlock.h"

#include "SimulatedBoard.h"

#include <qem-daq/device/modules/GixDecDesModule.h>

using M = GixDecDesModule;

SimulatedGixDecDesBlock::SimulatedGixDecDesBlock(SimulatedBoard &board, quint64 byteAddr, quint16 nch)
    : m_board(board), m_base(quint16(byteAddr / 2)), m_nch(quint16(qMin<int>(nch, M::MAX_CH)))
{
    m_board.addSdbDevice(QemSdbIds::GixDecDes, byteAddr, byteAddr + 2 * M::REG_COUNT - 1, QStringLiteral("GixDecDes"));
    m_board.setReg(quint16(m_base + M::REG_BP_NCH), m_nch);
    GixDecDesChStatus good;
    good.status = GixDecDesChStatus::RxLocked | GixDecDesChStatus::Aligned;
    for (int ch = 0; ch < m_nch; ++ch)
        setChStatus(ch, good);
}

quint16 SimulatedGixDecDesBlock::recordBase(int ch) const
{
    return quint16(m_base + M::REG_CHANNELS + ch * M::CH_WORDS);
}

void SimulatedGixDecDesBlock::setChStatus(int ch, const GixDecDesChStatus &status)
{
    // A link number out of range is ignored here, and chStatus answers it with a default status.
    if (ch < 0 || ch >= m_nch)
        return;
    const quint16 at = recordBase(ch);
    m_board.setReg(quint16(at + M::CH_STATUS), status.status);
    m_board.setReg(quint16(at + M::CH_BIT_SLIP), status.bitSlip);
    m_board.setReg(quint16(at + M::CH_IDELAY), status.iDelay);
    // The 32-bit error count is split low word first: 0x00012345 is stored as 0x2345 and then
    // 0x0001.
    m_board.setReg(quint16(at + M::CH_RX_CODE_ERR_CNT), quint16(status.rxCodeErrCnt));
    m_board.setReg(quint16(at + M::CH_RX_CODE_ERR_CNT + 1), quint16(status.rxCodeErrCnt >> 16));
}

GixDecDesChStatus SimulatedGixDecDesBlock::chStatus(int ch) const
{
    GixDecDesChStatus status;
    if (ch < 0 || ch >= m_nch)
        return status;
    const quint16 at = recordBase(ch);
    status.status = m_board.reg(quint16(at + M::CH_STATUS));
    status.bitSlip = m_board.reg(quint16(at + M::CH_BIT_SLIP));
    status.iDelay = m_board.reg(quint16(at + M::CH_IDELAY));
    status.rxCodeErrCnt = quint32(m_board.reg(quint16(at + M::CH_RX_CODE_ERR_CNT)))
        | (quint32(m_board.reg(quint16(at + M::CH_RX_CODE_ERR_CNT + 1))) << 16);
    return status;
}

void SimulatedGixDecDesBlock::addCodeErrors(int ch, quint32 count)
{
    // Reads the whole record, adds and writes it back, so the other fields are kept. The count
    // wraps at 32 bits.
    GixDecDesChStatus status = chStatus(ch);
    status.rxCodeErrCnt += count;
    setChStatus(ch, status);
}

void SimulatedGixDecDesBlock::setBuildWords(const QVector<quint16> &words)
{
    for (int i = 0; i < qMin(int(words.size()), int(M::REG_BP_WORDS)); ++i)
        m_board.setReg(quint16(m_base + M::REG_BP_NCH + i), words.at(i));
    // Read back from the register, so an empty list keeps the count already there; otherwise the
    // first word sets it, capped at MAX_CH.
    m_nch = quint16(qMin<int>(m_board.reg(quint16(m_base + M::REG_BP_NCH)), M::MAX_CH));
}

QVector<bool> SimulatedGixDecDesBlock::resets() const
{
    quint64 mask = 0;
    for (int i = 0; i < 4; ++i)
        mask |= quint64(m_board.reg(quint16(m_base + M::REG_RESET_MASK + i))) << (16 * i);
    QVector<bool> result(m_nch);
    for (int ch = 0; ch < m_nch; ++ch)
        result[ch] = mask & (quint64(1) << ch);
    return result;
}
