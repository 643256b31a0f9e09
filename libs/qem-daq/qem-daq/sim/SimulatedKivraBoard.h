#pragma once
// A simulated 64-channel waveform digitizer (the twelve kinds of the family): trigger control with
// the soft run and an event stream of 64-channel waveforms while it is on, baselines known per
// channel, octal ADCs behind SPI (test pattern, deserializer calibration), the deserializers' and
// the ADC readout's build parameters, the waveform trigger, the LEMO multiplexer, the preamplifier
// DAC and the one-wire temperature sensors.

#include <qem-daq/device/modules/Ad5622Module.h>
#include <qem-daq/device/modules/AdcLemoMuxModule.h>
#include <qem-daq/device/modules/DeserializersControlModule.h>
#include <qem-daq/device/modules/OneWireArrayModule.h>
#include <qem-daq/device/modules/WaveRecModule.h>
#include <qem-daq/sim/SimulatedBoard.h>

#include <QStringList>
#include <QVector>

// Registers the simulated board for the family's kinds with SimulatedBoardFactory; calls after the
// first do nothing.
void registerSimulatedKivraBoards();

class SimulatedKivraBoard : public SimulatedBoard
{
    Q_OBJECT
public:
    static constexpr DeviceId Kinds[] = {0xBA, 0xC5, 0xD4, 0xD9, 0xDF, 0xDE, 0xCA, 0xBF, 0xB8, 0xB9, 0x89, 0xB6};
    static constexpr int Channels = 64;
    static constexpr int AdcChips = 8;
    static constexpr int StreamSamples = 32;

    // Byte addresses of the blocks in the self-description.
    static constexpr quint64 TrigCtrlAddr = 0x1000;
    static constexpr quint64 WaveBlcAddr = 0x2000;
    static constexpr quint64 WaveRecAddr = 0x4200;
    static constexpr quint64 DeserAddr = 0x4500;
    static constexpr quint64 AdcSpiAddr = 0x4600;
    static constexpr quint64 WaveTrigAddr = 0x4800;
    static constexpr quint64 LemoMuxAddr = 0x4A00;
    static constexpr quint64 Ad5622Addr = 0x4C00;

    // The LEMO multiplexer's output choices until set otherwise.
    static QStringList defaultLemoOutputs();

    // The baseline mean of channel ch until set otherwise.
    static double defaultBaseline(int ch) { return 180.25 + 2.5 * ch; }

    explicit SimulatedKivraBoard(const DeviceIndex &index, QObject *parent = nullptr);

    static quint16 wordBase(quint64 byteAddr) { return quint16(byteAddr / 2); }

    void setDeserializersBuildParams(const DeserializersControlBuildParams &params);
    DeserializersControlBuildParams deserializersBuildParams() const { return m_deserParams; }
    void setAdcBuildParams(const AdcBuildParams &params);
    AdcBuildParams adcBuildParams() const { return m_adcParams; }

    // The LEMO multiplexer's output choices as its build parameters report them (at most
    // AdcLemoMuxModule::MAX_OUTPUTS names of at most 16 characters); `count` may differ from the
    // number of names.
    void setLemoOutputs(int count, const QStringList &names);
    // What the board holds of the LEMO multiplexer's selections and the preamplifier DAC.
    AdcLemoMuxCtrlConfig lemoMuxSetting() const;
    Ad5622Config preamplifierSetting() const;

    // The sensors on the one-wire bus (at most OneWireArrayModule::MAX_SENSORS are answered).
    void setOneWireSensors(const QVector<BMSensor> &sensors, quint16 busStatus = 0);

private:
    void writeDeserializersBuildParams();

    DeserializersControlBuildParams m_deserParams;
    AdcBuildParams m_adcParams;
};
