#pragma once
// A simulated time-and-charge digitizer (kinds 0xD0, 0xD3, 0xD6, 0xE2): the family's blocks on the
// framework's simulated board, each optional, with the behaviour the board object reads back:
// the control register, baselines that follow the ADC gain, comparators whose threshold offset per
// channel is known, ADC build parameters, the TTL start-up setting, TDC status and run statistics.
// Used from the thread of the board objects that talk to it.

#include <qem-daq/device/modules/WaveRecModule.h>
#include <qem-daq/sim/SimulatedBoard.h>

#include <QFlags>
#include <QHash>
#include <QVector>

// Registers the simulated board for the four kinds with SimulatedBoardFactory; calls after the first
// do nothing.
void registerSimulatedOvikBoards();

class SimulatedOvikBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    enum Module : quint32 {
        TrigCtrl = 1u << 0,
        WaveBlc = 1u << 1,
        Ad5328 = 1u << 2,
        BoardGpio = 1u << 3,
        HitCore = 1u << 4,
        WaveRec = 1u << 5,
        TtlIo = 1u << 6,
        Deser = 1u << 7,
        AdcSpi = 1u << 8,
        TdcCore = 1u << 9,
        WaveTrig = 1u << 10,
        FirFilter = 1u << 11,
        RunStat = 1u << 12,
        AllModules = (1u << 13) - 1,
    };
    Q_DECLARE_FLAGS(Modules, Module)

    // Byte addresses of the blocks in the self-description.
    static constexpr quint64 TrigCtrlAddr = 0x1000;
    static constexpr quint64 WaveBlcAddr = 0x2000;
    static constexpr quint64 Ad5328Addr = 0x3000;
    static constexpr quint64 BoardGpioAddr = 0x4000;
    static constexpr quint64 HitCoreAddr = 0x4100;
    static constexpr quint64 WaveRecAddr = 0x4200;
    static constexpr quint64 TtlIoAddr = 0x4400;
    static constexpr quint64 DeserAddr = 0x4500;
    static constexpr quint64 AdcSpiAddr = 0x4600;
    static constexpr quint64 TdcCoreAddr = 0x4700;
    static constexpr quint64 WaveTrigAddr = 0x4800;
    static constexpr quint64 FirFilterAddr = 0x4A00;
    static constexpr quint64 RunStatAddr = 0x4C00;
    // The control register (absolute word address); writing bit 0 as 1 resets the board logic.
    static constexpr quint16 REG_CONTROL = 0x40;
    static constexpr int Channels = 16;

    explicit SimulatedOvikBoard(const DeviceIndex &index, Modules modules = AllModules, QObject *parent = nullptr);

    Modules modules() const { return m_modules; }
    // Every module but the excluded ones.
    static Modules allBut(Modules excluded) { return Modules(AllModules) & ~excluded; }
    // The word base of a block (its byte address / 2).
    static quint16 wordBase(quint64 byteAddr) { return quint16(byteAddr / 2); }

    // Baselines: the mean of channel ch at gain x1 (gain 0) or x4 (gain 1); the board's gain follows
    // GPIO channel 0 (auxFlag1).
    void setBaseline(int gain, int ch, double mean);
    double baseline(int gain, int ch) const;
    int gain() const { return m_gain; }

    // Comparators: channel ch fires while its DAC threshold lies below offset mV, with a transition
    // of noise mV (standard deviation).
    void setThresholdOffset(int ch, double offsetMv);
    double thresholdOffset(int ch) const;
    void setComparatorNoise(double sigmaMv);
    // The DAC code the channel's output holds now (through the board's channel map).
    int thresholdCode(int ch) const;

    void setAdcBuildParams(const AdcBuildParams &params);
    AdcBuildParams adcBuildParams() const { return m_buildParams; }
    // The TTL registers after power-up and after a soft reset.
    void setTtlStartup(const QVector<quint16> &words);
    QVector<quint16> ttlStartup() const { return m_ttlStartup; }

    // Run statistics: blocked events (grow by one per stream block while the soft run is on) and the
    // run-finished bit.
    void setBlockedEvents(quint64 count);
    quint64 blockedEvents() const { return m_blockedEvents; }
    void setRunFinished(bool finished);

    // Soft resets seen on the control register.
    int softResetCount() const { return m_softResets; }

private:
    void addTtlIoBlock();
    void addHitCoreBlock();
    void addBoardGpioBlock();
    void addWaveRecBlock();
    void addRunStatBlock();
    void addSmallBlocks();
    void applyGain(int gain);
    void writeTtlRegisters();
    void softResetLogic();
    quint64 comparatorWord();
    quint64 runCounter(int index) const;

    Modules m_modules;
    QHash<int, double> m_baselines[2];
    int m_gain = 0;
    QHash<int, double> m_offsets;
    double m_cmpNoise = 0.8;
    quint64 m_cmpSample = 0;
    quint64 m_latchedCmp = 0;
    AdcBuildParams m_buildParams;
    QVector<quint16> m_ttlStartup;
    quint64 m_blockedEvents = 0;
    bool m_runFinished = false;
    quint32 m_runStartEvNum = 0;
    qint64 m_runStartMs = 0;
    qint64 m_runTimeMs = 0;
    quint64 m_latchedCounters[4] = {};
    int m_softResets = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SimulatedOvikBoard::Modules)
