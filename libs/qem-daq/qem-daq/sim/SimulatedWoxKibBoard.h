#pragma once
// A simulated Wox trigger/readout controller (kind 0xE6): the framework's trigger-control block
// (soft run, event counter, stream), the controller's trigger logic block with its build
// parameters, look-up table, shapers and delays, the TTL input/output block with its start-up
// words, an SFP trigger block and a link decoder block whose channels report their status and
// receive code errors. Taken offline and back with setOnline.

#include "SimulatedBoard.h"
#include "SimulatedGix16SfpTriggerBlock.h"
#include "SimulatedGixDecDesBlock.h"

#include <qem-daq/device/modules/Ek24TtlIoModule.h>
#include <qem-daq/device/modules/WoxKibModule.h>

#include <lib-common/TriggerBlocks.h>

#include <QVector>

// Registers the simulated board for kind 0xE6 with SimulatedBoardFactory; calls after the first do
// nothing.
void registerSimulatedWoxKibBoards();

class SimulatedWoxKibBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    static constexpr DeviceId Kind = 0xE6;
    // Byte addresses of the blocks in the self-description.
    static constexpr quint64 TrigCtrlAddr = 0x1000;
    static constexpr quint64 WoxKibAddr = 0x4000;
    static constexpr quint64 Ek24TtlIoAddr = 0x4200;
    static constexpr quint64 SfpTriggerAddr = 0x4400;
    static constexpr quint64 DecDesAddr = 0x4600;
    static constexpr quint16 DefaultChannels = 16;
    static constexpr quint16 DefaultPhyTrigs = 8;
    static constexpr quint16 DefaultTtlWords = 8;

    explicit SimulatedWoxKibBoard(const DeviceIndex &index, QObject *parent = nullptr);
    ~SimulatedWoxKibBoard() override;

    static quint16 wordBase(quint64 byteAddr) { return quint16(byteAddr / 2); }

    // Build parameters, read by the board object at its next connection.
    void setWoxKibBuildParams(const WoxKibBuildParams &params);
    WoxKibBuildParams woxKibBuildParams() const;
    void setEk24TtlIoBuildParams(const Ek24TtlIoBuildParams &params);
    // The TTL words held at power-up (as many as the build parameters count; missing ones 0).
    void setTtlStartup(const QVector<quint16> &words);
    QVector<quint16> ttlStartup() const;

    // What the board object wrote: the TTL words in use and the trigger logic (shapers and delays
    // for the board's channels, the 16 table words).
    QVector<quint16> ttlWords() const;
    WoxKibConfig woxKibConfig() const;

    SimulatedGixDecDesBlock &decDes() { return m_decDes; }
    SimulatedGix16SfpTriggerBlock &sfpTrigger() { return m_sfpTrigger; }

private:
    quint16 ttlWordCount() const;

    SimulatedGixDecDesBlock m_decDes;
    SimulatedGix16SfpTriggerBlock m_sfpTrigger;
};
