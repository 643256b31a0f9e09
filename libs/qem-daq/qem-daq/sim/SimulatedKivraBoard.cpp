/*
 * Builds a simulated waveform board by adding its blocks to the common register model and filling
 * their build registers, and lets the factory create one for each of its kinds. The ADC and
 * deserializer parameters are held as members and copied into registers by the write functions, so
 * change them through the setters to keep both in step. The multiplexer and preamplifier getters
 * go the other way and return what the registers hold.
 */
#include "SimulatedKivraBoard.h"

#include <qem-daq/device/modules/WaveTrigModule.h>
#include <qem-daq/sim/SimulatedBoardFactory.h>

namespace {

void registerKinds()
{
    for (DeviceId kind : SimulatedKivraBoard::Kinds)
        SimulatedBoardFactory::registerKind(kind, [](const DeviceIndex &index) { return new SimulatedKivraBoard(index); });
}

} // namespace

// The static flag makes the registration run once, at the first call; further calls do nothing, so
// callers need no guard.
void registerSimulatedKivraBoards()
{
    static const bool registered = [] {
        registerKinds();
        return true;
    }();
    Q_UNUSED(registered)
}

SimulatedKivraBoard::SimulatedKivraBoard(const DeviceIndex &index, QObject *parent) : SimulatedBoard(index, parent)
{
    // The members are filled first because the write functions further down copy them into
    // registers.
    m_deserParams = DeserializersControlBuildParams{AdcChips, Channels / AdcChips, 2, 32};
    m_adcParams.nCh = Channels;
    m_adcParams.adcBits = 14;
    m_adcParams.adcLanes = 2;
    m_adcParams.adcChips = AdcChips;
    m_adcParams.maxLatency = 62;
    m_adcParams.maxWindowSize = 1024;

    addTrigCtrlStatBlock(TrigCtrlAddr, Channels, 16);
    addWaveBlcBlock(WaveBlcAddr, Channels);
    for (int ch = 0; ch < Channels; ++ch)
        setBaselineMean(ch, defaultBaseline(ch));

    using Rec = WaveRecModule;
    // The end address is inclusive and REG_COUNT is in 16-bit words, hence the factor of two and
    // the minus one; the blocks below follow the same rule.
    addSdbDevice(QemSdbIds::WaveRec, WaveRecAddr, WaveRecAddr + 2 * Rec::REG_COUNT - 1, QStringLiteral("WaveRec"));
    writeAdcBuildParams(WaveRecAddr, m_adcParams);
    using Des = DeserializersControlModule;
    addSdbDevice(QemSdbIds::DeserializersControl, DeserAddr, DeserAddr + 2 * Des::REG_COUNT - 1, QStringLiteral("Deser"));
    writeDeserializersBuildParams();
    addAdcSpiBlock(AdcSpiAddr, AdcChips);
    using Trig = WaveTrigModule;
    addSdbDevice(QemSdbIds::WaveTrig, WaveTrigAddr, WaveTrigAddr + 2 * Trig::REG_COUNT - 1, QStringLiteral("WaveTrig"));
    setReg(wordBase(WaveTrigAddr) + Trig::REG_NCH, Channels);

    using Lemo = AdcLemoMuxModule;
    addSdbDevice(QemSdbIds::LemoMux, LemoMuxAddr, LemoMuxAddr + 2 * Lemo::REG_COUNT - 1, QStringLiteral("LemoMux"));
    setLemoOutputs(defaultLemoOutputs().size(), defaultLemoOutputs());
    addSdbDevice(QemSdbIds::Ad5622, Ad5622Addr, Ad5622Addr + 2 * Ad5622Module::REG_COUNT - 1, QStringLiteral("AD5622"));

    setOneWireSensors({BMSensor{0x28FF000000000101ull, 31.5}, BMSensor{0x28FF000000000202ull, 33.25}});
    setStreamShape(Channels, StreamSamples);
}

QStringList SimulatedKivraBoard::defaultLemoOutputs()
{
    return {QStringLiteral("Trigger"), QStringLiteral("Busy"), QStringLiteral("Clock 62.5 MHz"), QStringLiteral("Run")};
}

// Packs each name two characters to a word, the first in the low byte: "Busy" becomes 0x7542,
// 0x7973. All MAX_OUTPUTS slots are rewritten with zero padding, so a shorter list wipes older
// names; a name that fills its slot has no closing zero. The count is stored as given, whatever
// the length of names.
void SimulatedKivraBoard::setLemoOutputs(int count, const QStringList &names)
{
    using M = AdcLemoMuxModule;
    const quint16 base = wordBase(LemoMuxAddr);
    setReg(base + M::REG_BP_OUT_COUNT, quint16(count));
    for (int n = 0; n < M::MAX_OUTPUTS; ++n) {
        const QByteArray text = names.value(n).toLatin1().left(2 * M::NAME_WORDS);
        for (int w = 0; w < M::NAME_WORDS; ++w) {
            const auto byte = [&text](int i) { return i < text.size() ? quint8(text.at(i)) : quint8(0); };
            const quint8 low = byte(2 * w);
            const quint8 high = byte(2 * w + 1);
            setReg(quint16(base + M::REG_BP_NAMES + n * M::NAME_WORDS + w), quint16(low | (high << 8)));
        }
    }
}

AdcLemoMuxCtrlConfig SimulatedKivraBoard::lemoMuxSetting() const
{
    const quint16 base = wordBase(LemoMuxAddr);
    AdcLemoMuxCtrlConfig setting;
    setting.output = reg(base + AdcLemoMuxModule::REG_OUTPUT);
    setting.input = reg(base + AdcLemoMuxModule::REG_INPUT);
    return setting;
}

Ad5622Config SimulatedKivraBoard::preamplifierSetting() const
{
    const quint16 base = wordBase(Ad5622Addr);
    Ad5622Config setting;
    setting.version = reg(base + Ad5622Module::REG_VERSION);
    setting.baseline = reg(base + Ad5622Module::REG_BASELINE);
    setting.level = reg(base + Ad5622Module::REG_LEVEL);
    return setting;
}

void SimulatedKivraBoard::setDeserializersBuildParams(const DeserializersControlBuildParams &params)
{
    m_deserParams = params;
    writeDeserializersBuildParams();
}

void SimulatedKivraBoard::setAdcBuildParams(const AdcBuildParams &params)
{
    m_adcParams = params;
    writeAdcBuildParams(WaveRecAddr, m_adcParams);
}

void SimulatedKivraBoard::writeDeserializersBuildParams()
{
    using M = DeserializersControlModule;
    const quint16 base = wordBase(DeserAddr);
    setReg(base + M::REG_BP_ADC_CHIPS, m_deserParams.adcChips);
    setReg(base + M::REG_BP_CH_PER_CHIP, m_deserParams.chPerChip);
    setReg(base + M::REG_BP_LANES, m_deserParams.lanesPerCh);
    setReg(base + M::REG_BP_DELAY_TAPS, m_deserParams.delayTaps);
}

// Sensors past MAX_SENSORS are dropped. Records beyond the new count keep their old contents, so a
// reader has to go by the count register.
void SimulatedKivraBoard::setOneWireSensors(const QVector<BMSensor> &sensors, quint16 busStatus)
{
    using M = OneWireArrayModule;
    const int count = qMin(sensors.size(), int(M::MAX_SENSORS));
    setReg(M::REG_BUS_STATUS, busStatus);
    setReg(M::REG_SENSOR_COUNT, quint16(count));
    for (int s = 0; s < count; ++s) {
        const quint16 record = quint16(M::REG_SENSORS + s * M::SENSOR_RECORD_WORDS);
        // The id goes low word first: 0x28FF000000000101 is stored as 0x0101, 0, 0, 0x28FF.
        for (int w = 0; w < 4; ++w)
            setReg(quint16(record + w), quint16(sensors[s].romId >> (16 * w)));
        // The temperature is rounded to whole steps of TEMPERATURE_LSB and kept as a signed 16-bit
        // number, so values below zero are stored in two's complement.
        setReg(quint16(record + 4), quint16(qint16(qRound(sensors[s].temperature / M::TEMPERATURE_LSB))));
    }
}
