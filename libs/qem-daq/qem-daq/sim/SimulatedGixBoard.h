#pragma once
// A simulated trigger logic unit of experiment Wox, of either kind: 40-LVDS (0xE4: TOF trigger
// modules and luminosity inputs) or 16-SFP (0xE5: the SFP trigger block). Both have the framework's
// trigger-control block, the TTL input/output control block with the unit's start-up words and the
// link decoder block. While live, every LiveTickMs the input states change, the counters of enabled
// inputs count and a link that is not good counts code errors.

#include "SimulatedBoard.h"
#include "SimulatedGix16SfpTriggerBlock.h"
#include "SimulatedGixDecDesBlock.h"

#include <qem-daq/device/modules/Gix40LvdsLuminosityModule.h>
#include <qem-daq/device/modules/Gix40LvdsTofTriggerModule.h>

#include <QRandomGenerator>
#include <QTimer>
#include <QVector>

#include <memory>

// Registers the simulated unit for both kinds with SimulatedBoardFactory (live units); calls after
// the first do nothing.
void registerSimulatedGixBoards();

class SimulatedGixBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    static constexpr DeviceId Gix40LvdsKind = 0xE4;
    static constexpr DeviceId Gix16SfpKind = 0xE5;

    // Byte addresses of the blocks.
    static constexpr quint64 TrigCtrlAddr = 0x1000;
    static constexpr quint64 TtlIoAddr = 0x2000;
    static constexpr quint64 LuminosityAddr = 0x3000;
    static constexpr quint64 DecDesAddr = 0x4000;
    static constexpr quint64 SfpTriggerAddr = 0x5000;
    static constexpr quint64 TofTriggerAddr = 0x8000;
    static constexpr int LiveTickMs = 100;

    // The start-up configuration of a unit nobody set: 40-LVDS 6 connectors, 16-SFP 4; 40-LVDS
    // 4 TOF modules of 8 enables (all wired), 16 luminosity inputs and 4 links; 16-SFP 16 SFP
    // channels and 16 links, link 13 locked but not aligned.
    explicit SimulatedGixBoard(const DeviceIndex &index, QObject *parent = nullptr);
    ~SimulatedGixBoard() override;

    bool is40Lvds() const { return index().deviceId == Gix40LvdsKind; }
    static quint16 wordBase(quint64 byteAddr) { return quint16(byteAddr / 2); }

    // ---- TTL input/output control ----
    // The words the unit comes up with; the connectors hold them again after setTtlStartup.
    void setTtlStartup(const QVector<quint16> &words);
    QVector<quint16> ttlStartup() const;
    // The words the connectors hold now.
    QVector<quint16> ttlWords() const;

    // ---- 40-LVDS: TOF trigger and luminosity blocks ----
    void setTofBuildParams(const Gix40LvdsTofTriggerBuildParams &params);
    void setLuminosityBuildParams(const Gix40LvdsLuminosityBuildParams &params);
    void setTofModuleStatus(int module, const Gix40LvdsTofTriggerModStatus &status);
    void setLuminosityStatus(const Gix40LvdsLuminosityStatus &status);
    // What the board object wrote.
    quint16 tofControl() const;
    quint16 tofShaper(int module) const;
    quint32 tofEnableMask(int module) const;
    quint16 luminosityShaper() const;
    quint64 luminosityEnableMask() const;

    // ---- link decoder (both kinds) and SFP trigger block (16-SFP only: null on a 40-LVDS unit) ----
    SimulatedGixDecDesBlock &decDes() { return *m_decDes; }
    SimulatedGix16SfpTriggerBlock *sfpTrigger() { return m_sfpTrigger.get(); }

    // ---- activity ----
    void setLive(bool live);
    bool isLive() const { return m_liveTimer.isActive(); }
    // One step of activity: new input states, enabled inputs count on.
    void advance();

private:
    void addTtlIoBlock(int connectors);
    void add40LvdsBlocks();
    void writeWords(quint16 addr, quint64 value, int words);
    quint64 readWords(quint16 addr, int words) const;
    void advanceCounter(quint16 addr, quint32 step);

    std::unique_ptr<SimulatedGixDecDesBlock> m_decDes;
    std::unique_ptr<SimulatedGix16SfpTriggerBlock> m_sfpTrigger;
    QRandomGenerator m_gixRandom;
    QTimer m_liveTimer;
};
