/*
 * Puts a SimulatedBoard behind the BusTransport interface, holding it by a guarded pointer so that
 * the transport may outlive the board.
 */
#pragma once
// The in-process transport from a board object to a simulated board.

#include <qem-daq/device/BusTransport.h>

#include <QPointer>

class SimulatedBoard;

class SimulatedBoardTransport : public BusTransport
{
    Q_OBJECT
public:
    explicit SimulatedBoardTransport(SimulatedBoard *board, QObject *parent = nullptr);
    ~SimulatedBoardTransport() override;

    bool isOpen() const override;
    bool regOpExec(tarnu::RegOpVector &ops) override;
    bool memReadBlk(quint32 address, quint32 count, QVector<quint32> *words) override;
    bool readSdb(SdbData *sdb) override;
    void close() override;

private:
    void loseLink();

    QPointer<SimulatedBoard> m_board;
    // Goes from true to false and not back: a board that returns online needs a new transport.
    bool m_open = true;
};
