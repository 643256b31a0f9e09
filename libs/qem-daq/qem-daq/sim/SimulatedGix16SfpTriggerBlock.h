#pragma once
// The SFP trigger block on a simulated board: the channel count it reports and the TOF and
// luminosity enables and TOF sum threshold written to it. Boards of several families carry it.

#include <QVector>
#include <QtGlobal>

class SimulatedBoard;

class SimulatedGix16SfpTriggerBlock
{
public:
    SimulatedGix16SfpTriggerBlock(SimulatedBoard &board, quint64 byteAddr, quint16 nch);

    quint16 base() const { return m_base; }
    void setChannelCount(quint16 nch);
    quint16 channelCount() const;

    // The enables as written, one element per channel the block reports.
    QVector<bool> tofEnables() const;
    QVector<bool> lumEnables() const;
    quint16 tofSumThreshold() const;

private:
    QVector<bool> enables(quint16 firstReg) const;

    SimulatedBoard &m_board;
    quint16 m_base = 0;
};
