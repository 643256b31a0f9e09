#pragma once
// A board object of qem-yit-kib connected to a simulated controller whose clock the test moves.

#include "KibDevice.h"
#include "SimulatedUnitFixture.h"

#include <qem-daq/sim/SimulatedBoardRegistry.h>
#include <qem-daq/sim/SimulatedYitKibBoard.h>

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace kibfixture {

using Sim = SimulatedYitKibBoard;

// Every write to `addr` that reached the board, in order, with the journal entry it was in.
struct Write
{
    int entry = 0;
    quint16 data = 0;
};

inline QList<Write> writesTo(const SimulatedBoard &board, quint16 addr)
{
    QList<Write> writes;
    const QList<SimulatedBoard::JournalEntry> journal = board.journal();
    for (int i = 0; i < journal.size(); ++i) {
        if (!journal[i].ok)
            continue;
        for (const SimulatedBoard::JournalOp &op : journal[i].ops)
            if (op.mode == tarnu::OpMode::Write && op.addr == addr)
                writes.append({i, op.data});
    }
    return writes;
}

inline QVector<quint16> controlWrites(const SimulatedBoard &board)
{
    QVector<quint16> values;
    for (const Write &w : writesTo(board, KibDevice::REG_CONTROL))
        values << w.data;
    return values;
}

struct Board : SimulatedUnitFixture<KibDevice>
{
    explicit Board(const DeviceIndex &boardIndex = DeviceIndex(0xE3, 0x21), SimulatedBoard *simulated = nullptr)
        : SimulatedUnitFixture(simulated ? simulated : new Sim(boardIndex))
    {
        device->setReconnectInterval(5);
    }
    Sim *kib() const { return qobject_cast<Sim *>(sim); }
};

} // namespace kibfixture
