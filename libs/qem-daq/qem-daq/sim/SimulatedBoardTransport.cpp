/*
 * Passes register, memory and SDB calls straight to the simulated board while the link is up, and
 * relays the board's data blocks as its own signal. The link is lost when the board goes offline
 * or is deleted.
 */
#include "SimulatedBoardTransport.h"

#include "SimulatedBoard.h"

SimulatedBoardTransport::SimulatedBoardTransport(SimulatedBoard *board, QObject *parent)
    : BusTransport(parent), m_board(board)
{
    if (!board) {
        m_open = false;
        return;
    }
    connect(board, &SimulatedBoard::onlineChanged, this, [this](const DeviceIndex &, bool online) {
        if (!online)
            loseLink();
    });
    connect(board, &QObject::destroyed, this, &SimulatedBoardTransport::loseLink);
    connect(board, &SimulatedBoard::dataBlock, this, [this](const QByteArray &block) {
        if (m_open)
            emit dataBlockReceived(block);
    });
}

SimulatedBoardTransport::~SimulatedBoardTransport() = default;

bool SimulatedBoardTransport::isOpen() const
{
    return m_open && m_board && m_board->isOnline();
}

bool SimulatedBoardTransport::regOpExec(tarnu::RegOpVector &ops)
{
    // isOpen has to come first: it also establishes that m_board is not null.
    return isOpen() && m_board->execute(ops);
}

bool SimulatedBoardTransport::memReadBlk(quint32 address, quint32 count, QVector<quint32> *words)
{
    return isOpen() && m_board->memRead(address, count, words);
}

bool SimulatedBoardTransport::readSdb(SdbData *sdb)
{
    return isOpen() && m_board->readSdb(sdb);
}

void SimulatedBoardTransport::close()
{
    m_open = false;
    if (m_board)
        disconnect(m_board, nullptr, this, nullptr);
}

void SimulatedBoardTransport::loseLink()
{
    if (!m_open)
        return;
    // close clears m_open, so going offline and then being deleted emits linkLost once, and a
    // deliberate close emits nothing.
    close();
    emit linkLost();
}
