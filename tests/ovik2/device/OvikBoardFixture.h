/*
 * The address helpers add a module's register offset to that module's base word address on the
 * simulated board, so a test can read the register from the simulator or look for it in the
 * journal. Board joins an OvikDevice to a new simulator through SimulatedUnitFixture. A test
 * builds it, connects it, delivers settings and then compares registers or journal entries. The
 * journal gathers operations across these steps, so it has to be cleared before checking what one
 * step wrote.
 */
#pragma once
// A board object connected to a simulated time-and-charge digitizer, with the word addresses of the
// registers the tests look at in the board's journal.

#include "OvikDevice.h"
#include <qem-daq/sim/SimulatedOvikBoard.h>

#include <qem-daq/device/modules/Ad5328Module.h>
#include <qem-daq/device/modules/BoardGpioModule.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/device/modules/HitCoreModule.h>
#include <qem-daq/device/modules/TrigCtrlStatModule.h>
#include <qem-daq/device/modules/WaveBlcModule.h>
#include <qem-daq/sim/SimulatedBoardRegistry.h>

#include "SimulatedUnitFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ovikfixture {

using B = SimulatedOvikBoard;

inline quint16 softRunReg() { return quint16(B::wordBase(B::TrigCtrlAddr) + TrigCtrlStatModule::REG_CTRL); }
inline quint16 trigMaskReg() { return quint16(B::wordBase(B::TrigCtrlAddr) + TrigCtrlStatModule::REG_CH_TRIG_EN_MASK); }
inline quint16 gainReg() { return quint16(B::wordBase(B::BoardGpioAddr) + BoardGpioModule::REG_CHANNELS); }
inline quint16 hitCoreReg() { return quint16(B::wordBase(B::HitCoreAddr) + HitCoreModule::REG_CONFIG); }
inline quint16 deserReg() { return quint16(B::wordBase(B::DeserAddr) + DeserializersControlModule::REG_CTRL); }
inline quint16 blcCommonReg() { return quint16(B::wordBase(B::WaveBlcAddr) + WaveBlcModule::REG_COMMON); }
inline quint16 blcSampleReg() { return quint16(B::wordBase(B::WaveBlcAddr) + WaveBlcModule::REG_SAMPLE); }
inline quint16 blcOffsetReg(int ch)
{
    // Channel records lie CHANNEL_RECORD_WORDS apart and the offset is word 7 of a record, so
    // channel 2 is at REG_CHANNELS + 2 * CHANNEL_RECORD_WORDS + 7 from the module base.
    return quint16(B::wordBase(B::WaveBlcAddr) + WaveBlcModule::REG_CHANNELS + ch * WaveBlcModule::CHANNEL_RECORD_WORDS + 7);
}
inline quint16 dacCodeReg(int chip, int output)
{
    return quint16(B::wordBase(B::Ad5328Addr) + Ad5328Module::REG_CHIPS + chip * Ad5328Module::CHIP_RECORD_WORDS
                   + Ad5328Module::CHIP_CODES + output);
}

// Every operation that reached the board, in order (failed batches included).
inline QVector<SimulatedBoard::JournalOp> journalOps(const SimulatedBoard &board)
{
    QVector<SimulatedBoard::JournalOp> ops;
    for (const SimulatedBoard::JournalEntry &entry : board.journal())
        ops += entry.ops;
    return ops;
}

// Counts writes only: a register that was merely read is reported as untouched. The address must
// equal the operation's own address.
inline bool touched(const SimulatedBoard &board, quint16 addr)
{
    for (const SimulatedBoard::JournalOp &op : journalOps(board))
        if (op.mode == tarnu::OpMode::Write && op.addr == addr)
            return true;
    return false;
}

struct Board : SimulatedUnitFixture<OvikDevice, SimulatedOvikBoard>
{
    explicit Board(B::Modules modules = B::AllModules, const DeviceIndex &boardIndex = DeviceIndex(0xD3, 0x2A))
        : SimulatedUnitFixture(new SimulatedOvikBoard(boardIndex, modules))
    {
    }
};

} // namespace ovikfixture
