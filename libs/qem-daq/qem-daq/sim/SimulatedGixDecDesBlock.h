#pragma once
// The link decoder/deserializer block (DecDes) on a simulated board: the channel count and one
// record per link channel (state bits, bit slip, input delay, receive code-error counter) that a
// test or the board's own behaviour sets. Boards of several families carry it.

#include <lib-common/StatusBlocks.h>

#include <QVector>

#include <QtGlobal>

class SimulatedBoard;

class SimulatedGixDecDesBlock
{
public:
    // Adds the block at byteAddr with nch channels, every link good (both link bits set).
    SimulatedGixDecDesBlock(SimulatedBoard &board, quint64 byteAddr, quint16 nch);

    quint16 base() const { return m_base; }
    quint16 channelCount() const { return m_nch; }

    // The six build words (the first is the channel count: records beyond it are not read).
    void setBuildWords(const QVector<quint16> &words);
    // The reset bits written to the block, one per channel.
    QVector<bool> resets() const;

    void setChStatus(int ch, const GixDecDesChStatus &status);
    GixDecDesChStatus chStatus(int ch) const;
    // Adds count to the channel's receive code-error counter (it wraps like the board's).
    void addCodeErrors(int ch, quint32 count);

private:
    quint16 recordBase(int ch) const;

    SimulatedBoard &m_board;
    quint16 m_base = 0;
    quint16 m_nch = 0;
};
