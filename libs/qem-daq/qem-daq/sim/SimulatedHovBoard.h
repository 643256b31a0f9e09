#pragma once
// A simulated 16-channel counter and histogram unit (kind 0xD8): the framework's trigger-control
// and threshold-DAC blocks plus the unit's input, histogram, stream, cycle-counter and DDR3 FIFO
// blocks, its histogram memory, comparators whose true offsets the test knows, and, when live,
// gates that open and close and histograms that fill.

#include "SimulatedBoard.h"

#include <qem-daq/device/modules/HovBuildParams.h>
#include <qem-daq/device/modules/HovStatusBlocks.h>

#include <lib-common/ConfigBlocks.h>

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>

class SimulatedHovBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    // Byte addresses of the blocks.
    static constexpr quint64 TrigCtrlStatAddr = 0x1000;
    static constexpr quint64 Ad5328Addr = 0x3000;
    static constexpr quint64 InputAddr = 0x4000;
    static constexpr quint64 HistAddr = 0x5000;
    static constexpr quint64 StreamAddr = 0x6000;
    static constexpr quint64 CycleAddr = 0x7000;
    static constexpr quint64 Ddr3Addr = 0x9000;
    static constexpr quint32 FixedPlotBase = 0x20000;
    static constexpr int LiveTickMs = 100;
    // The pulses of a live unit's input ch are (ch + 1) × this high (mV).
    static constexpr double LivePulseStepMv = 50.0;
    static constexpr int LiveGateOpenMs = 5000;
    static constexpr int LiveGateClosedMs = 1000;

    // withDac false: a unit without threshold DACs.
    explicit SimulatedHovBoard(const DeviceIndex &index, QObject *parent = nullptr, bool withDac = true);
    ~SimulatedHovBoard() override;

    // ---- build parameters (read by the board object at connection) ----
    void setInputBuildParams(const HovInputBuildParams &params);
    HovInputBuildParams inputBuildParams() const;
    void setHistBuildParams(const HovHistBuildParams &params);
    HovHistBuildParams histBuildParams() const;
    // The firmware's default settings; every histogram of the block gets the entry of its number
    // (the record's defaults without one).
    void setHistDefaults(const HovHistMaps &defaults);
    void clearHistDefaults();
    void setStreamBuildParams(const HovStreamBuildParams &params);

    // ---- histogram memory, per the memory map of the build parameters ----
    quint32 logHistSize() const;  // words; 0 for an exponent of 16 or more
    quint32 plotHistSize() const; // words
    quint32 logHistAddress(int h) const;
    quint32 plotHistAddress(int h) const;
    void setLogHist(int h, const QVector<quint32> &bins);
    void setPlotSlices(int h, const QVector<quint32> &counts, int firstSlice = 0);
    void clearPlotHist(int h);
    void setSlicesWritten(int h, quint32 slices);
    quint32 slicesWritten(int h) const;
    void setHistChState(int h, quint32 state);

    // ---- status blocks ----
    void setGate(int h, const HovGateStatus &gate);
    HovGateStatus gate(int h) const;
    void setCurStates(quint64 states);
    quint64 curStates() const;
    void setInputStatus(quint32 status, quint16 flags, quint16 chStates, const QVector<bool> &ceStates);
    void setDdr3Status(const Ddr3StreamFifoStatus &status);

    // ---- comparators: an input fires while its DAC threshold lies below its true offset ----
    // (ch * 2.5 - 20 mV until set)
    void setComparatorOffset(int ch, double mV);
    double comparatorOffset(int ch) const;
    // Gaussian noise of the comparison, mV (0: a sharp step).
    void setComparatorNoise(double mV);
    int dacCode(int ch) const; // the code the board's DAC output of channel ch holds
    double dacThresholdMv(int ch) const;

    // ---- the settings written by the board object ----
    HovInputChConfig inputConfig(int h) const;
    HovHistLogConfig logConfig(int h) const;
    HovHistPlotConfig plotConfig(int h) const; // without name: the board has none
    quint16 streamReg(quint16 offset) const;

    // ---- activity: while live, every LiveTickMs the open gates advance by that time ----
    void setLive(bool live);
    bool isLive() const { return m_liveTimer.isActive(); }
    // Moves the gates on by ms: an open gate writes its slices (and pulse intervals into its log
    // histogram) and closes after LiveGateOpenMs; a closed one opens again after LiveGateClosedMs.
    void advance(int ms);

    quint16 inputBase() const { return quint16(InputAddr / 2); }
    quint16 histBase() const { return quint16(HistAddr / 2); }
    quint16 streamBase() const { return quint16(StreamAddr / 2); }
    quint16 cycleBase() const { return quint16(CycleAddr / 2); }
    quint16 ddr3Base() const { return quint16(Ddr3Addr / 2); }
    quint16 dacBase() const { return quint16(Ad5328Addr / 2); }

private:
    quint16 sampleComparators();
    // Bit ch: the simulated input of channel ch (its offset, plus its pulse height with
    // withPulses) lies above its DAC threshold.
    quint16 comparatorStates(double noiseMv, bool withPulses);
    quint16 gateReg(int h, quint16 offset) const;
    void writeWords(quint16 addr, quint64 value, int words);
    quint64 readWords(quint16 addr, int words) const;
    static void putWords(QVector<quint16> &record, int at, quint64 value, int words);
    static quint64 wordsAt(const QVector<quint16> &record, int at, int words);
    // Counts pulses with exponential intervals at rate (Hz) into the log histogram at address.
    void addPulseIntervals(quint32 address, quint32 logSize, double rate, int pulses);
    // A standard normal deviate (Box-Muller); |value| <= MaxGaussian, from the smallest uniform taken.
    double gaussian();
    static constexpr double MinUniform = 1e-12;
    static const double MaxGaussian;
    // A Poisson deviate of mean; expMinusMean is e^-mean, computed once for many deviates.
    quint32 poisson(double mean, double expMinusMean);

    QHash<int, double> m_offsets;
    double m_noise = 0.5;
    QRandomGenerator m_hovRandom;
    QTimer m_liveTimer;
    QHash<int, qint64> m_closedMs;
    QVector<quint32> m_binCounts; // scratch of addPulseIntervals, all 0 between calls
};
