/*
 * Holds the settings as nested structs, from single registers up to whole module blocks, with maps
 * and vectors for the parts that exist per channel, chip or histogram. Each struct lists its
 * members in fieldList(), and the equality generated after it walks that list, so a new member has
 * to be added there too; otherwise two values that differ just in it compare equal. Most structs
 * carry no logic. The exceptions are the LEMO connector register, which packs a direction and a
 * signal into one word, and OvikCoreConfig, from which the blocks of several modules are derived.
 */
#pragma once
// The member blocks of a board configuration: the general blocks every program carries, the
// digitizer blocks and the counter unit block. Plain values: defaults, member-wise copy and move,
// equality over the field list.

#include "ConfigBlocksEquality.h"
#include "DeviceIndex.h"
#include "FieldList.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVector>

// ---- threshold and preamplifier DACs ----

struct Ad5328Config
{
    // One DAC chip. Writing to a new chip number with operator[] on the chips map inserts these
    // defaults: an enabled chip with no codes.
    struct ChipConfig
    {
        quint8 enabled = 1;
        quint8 auxFlag = 0;
        // The int is wider than the code, and nothing here clamps it: whoever fills the map must
        // keep the values within 0 to 4095.
        QMap<int, int> codes; // DAC output -> 12-bit code

        static constexpr auto fieldList()
        {
            return qem::fields::list(QEM_FIELD(ChipConfig, enabled), QEM_FIELD(ChipConfig, auxFlag),
                                     QEM_FIELD(ChipConfig, codes));
        }
    };

    // A QMap is ordered by key, so chips are visited in ascending number and two maps compare
    // equal whatever the order of insertion.
    QMap<int, ChipConfig> chips; // by chip number

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(Ad5328Config, chips)); }
};
// The nested type needs an equality of its own, because comparing two chips maps compares their
// ChipConfig values.
QEM_RECORD_EQUALITY(Ad5328Config::ChipConfig)
QEM_RECORD_EQUALITY(Ad5328Config)

struct Ad5622Config
{
    // PreamplifierDialog takes every non-zero value as "on" but selects a version button only for
    // 2 and 3; another value checks the group and leaves the buttons as they were.
    quint16 version = 0; // 0 none, 2 preamplifier v1, 3 preamplifier v2
    // The dialog narrows the int of its spin box to this type, so the range there has to stay
    // within 0 to 65535; 65536 would be stored as 0.
    quint16 baseline = 0;
    quint16 level = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Ad5622Config, version), QEM_FIELD(Ad5622Config, baseline),
                                 QEM_FIELD(Ad5622Config, level));
    }
};
QEM_RECORD_EQUALITY(Ad5622Config)

// ---- digitizer readout ----

struct SparseParams
{
    quint8 auxFlag1 = 0;
    quint16 count = 4;
    quint16 step = 2;
    quint8 auxFlag2 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SparseParams, auxFlag1), QEM_FIELD(SparseParams, count),
                                 QEM_FIELD(SparseParams, step), QEM_FIELD(SparseParams, auxFlag2));
    }
};
QEM_RECORD_EQUALITY(SparseParams)

struct AdcLemoMuxCtrlConfig
{
    // The position in the output list of LemoMuxDialog, counted from 0. It may lie beyond the
    // names a board reports; the dialog then shows no selection and keeps the number.
    quint32 output = 0;
    // The position in the dialog's input box: 0 is "Trigger", 1 is "Ext. XOff". Reordering the
    // items there would change the meaning of stored configurations.
    quint32 input = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(AdcLemoMuxCtrlConfig, output), QEM_FIELD(AdcLemoMuxCtrlConfig, input));
    }
};
QEM_RECORD_EQUALITY(AdcLemoMuxCtrlConfig)

struct AdcWoxTrigGroupEntry
{
    quint8 auxFlag1 = 0;
    quint8 auxFlag2 = 0;
    quint16 auxWord = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(AdcWoxTrigGroupEntry, auxFlag1), QEM_FIELD(AdcWoxTrigGroupEntry, auxFlag2),
                                 QEM_FIELD(AdcWoxTrigGroupEntry, auxWord));
    }
};
QEM_RECORD_EQUALITY(AdcWoxTrigGroupEntry)

struct AdcWoxTrigGroupConfig
{
    // Position counts in a vector: the same entries in another order, or one extra default entry,
    // make two configurations unequal.
    QVector<AdcWoxTrigGroupEntry> auxEntries;
    quint32 auxValue = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(AdcWoxTrigGroupConfig, auxEntries), QEM_FIELD(AdcWoxTrigGroupConfig, auxValue));
    }
};
QEM_RECORD_EQUALITY(AdcWoxTrigGroupConfig)

struct AdcSerDesDelay
{
    qint32 auxValue1 = 0;
    qint32 auxValue2 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(AdcSerDesDelay, auxValue1), QEM_FIELD(AdcSerDesDelay, auxValue2));
    }
};
QEM_RECORD_EQUALITY(AdcSerDesDelay)
using AdcSerDesDelayMap = QMap<int, AdcSerDesDelay>;

// Settings of one GPIO channel. BoardGpioConfig is a plain alias for a map of these, so its
// equality comes from QMap and rests on the one generated for this struct.
struct BoardGpioChannelConfig
{
    quint8 auxFlag1 = 0;
    quint8 auxFlag2 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(BoardGpioChannelConfig, auxFlag1), QEM_FIELD(BoardGpioChannelConfig, auxFlag2));
    }
};
QEM_RECORD_EQUALITY(BoardGpioChannelConfig)
using BoardGpioConfig = QMap<int, BoardGpioChannelConfig>;

// ---- general carried blocks ----

enum class ClockControlType : quint8 {
    // The numbers are written out, so that adding a type between two others cannot shift the value
    // of an existing one.
    Internal = 0,
    External = 1,
    WhiteRabbit = 2,
};
// Needed for QSet<ClockControlType>, which hashes its elements.
inline uint qHash(ClockControlType type, uint seed = 0)
{
    // The cast picks Qt's overload for uint. Passing the enum itself would select this very
    // function again and recurse without end.
    return ::qHash(static_cast<uint>(type), seed);
}

struct ClockControlConfig
{
    quint8 auxFlag = 1;
    quint32 auxValue = 32768;
    // Empty by default, so no clock type is chosen until one is inserted. As a set it holds a type
    // at most once and has no order: Internal then External equals External then Internal.
    QSet<ClockControlType> types;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ClockControlConfig, auxFlag), QEM_FIELD(ClockControlConfig, auxValue),
                                 QEM_FIELD(ClockControlConfig, types));
    }
};
QEM_RECORD_EQUALITY(ClockControlConfig)

struct CrosspointSwitchConfig
{
    // An empty vector and a vector of zeros are different values to the equality, although both
    // may look like "nothing set".
    QVector<unsigned short> auxWords;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(CrosspointSwitchConfig, auxWords)); }
};
QEM_RECORD_EQUALITY(CrosspointSwitchConfig)

struct SorvCalibrationTriggerConfig
{
    // Separate from the three numbers below, so switching the trigger off need not lose them.
    // Setting this flag alone on a default block leaves period and count at 0.
    bool enabled = false;
    quint32 period = 0;
    quint16 count = 0;
    quint32 offset = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SorvCalibrationTriggerConfig, enabled), QEM_FIELD(SorvCalibrationTriggerConfig, period),
                                 QEM_FIELD(SorvCalibrationTriggerConfig, count), QEM_FIELD(SorvCalibrationTriggerConfig, offset));
    }
};
QEM_RECORD_EQUALITY(SorvCalibrationTriggerConfig)

struct FeLinkChConfig
{
    quint8 auxFlag1 = 0;
    quint8 auxFlag2 = 0;
    quint8 auxFlag3 = 0;
    quint8 auxFlag4 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(FeLinkChConfig, auxFlag1), QEM_FIELD(FeLinkChConfig, auxFlag2),
                                 QEM_FIELD(FeLinkChConfig, auxFlag3), QEM_FIELD(FeLinkChConfig, auxFlag4));
    }
};
QEM_RECORD_EQUALITY(FeLinkChConfig)

// Digital shaper: off, no coefficients.
struct FirFilterConfig
{
    quint8 auxFlag = 0;
    quint32 auxValue = 0;
    // Signed 16-bit values, -32768 to 32767; a computed coefficient has to be scaled and rounded
    // into that range before it is stored.
    QVector<short> coefficients;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(FirFilterConfig, auxFlag), QEM_FIELD(FirFilterConfig, auxValue),
                                 QEM_FIELD(FirFilterConfig, coefficients));
    }
};
QEM_RECORD_EQUALITY(FirFilterConfig)

struct HitCoreConfig
{
    quint64 auxLong = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HitCoreConfig, auxLong)); }
};
QEM_RECORD_EQUALITY(HitCoreConfig)

struct NetworkPortConfig
{
    quint8 auxFlag = 0;
    // In bytes. 1500 is the usual Ethernet payload size; the 16-bit type also has room for jumbo
    // frames such as 9000.
    quint16 mtu = 1500;
    quint32 auxValue1 = 10000;
    quint32 auxValue2 = 100000;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(NetworkPortConfig, auxFlag), QEM_FIELD(NetworkPortConfig, mtu),
                                 QEM_FIELD(NetworkPortConfig, auxValue1), QEM_FIELD(NetworkPortConfig, auxValue2));
    }
};
QEM_RECORD_EQUALITY(NetworkPortConfig)

struct StatPreset
{
    quint32 presetValue = 0;
    QString presetName;
    QVector<unsigned short> presetWords;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatPreset, presetValue), QEM_FIELD(StatPreset, presetName),
                                 QEM_FIELD(StatPreset, presetWords));
    }
};
QEM_RECORD_EQUALITY(StatPreset)

struct TrigCtrlStatConfig
{
    quint16 auxWord1 = 1;
    quint16 auxWord2 = 1;
    quint16 auxWord3 = 0;
    quint16 auxWord4 = 0;
    quint16 auxWord5 = 0;
    quint16 auxWord6 = 0;
    quint16 auxWord7 = 0;
    quint32 auxValue1 = 0;
    quint32 auxValue2 = 0;
    // The conversion to quint64 comes before the inversion, which sets all 64 bits. Inverting a
    // 32-bit unsigned zero and widening it afterwards would set only the lower 32.
    quint64 auxMask = ~quint64(0);
    // Every channel may trigger by default. To stop channel 40, clear it with a 64-bit shift,
    // chTrigEnMask &= ~(quint64(1) << 40); shifting a plain int by 40 is undefined.
    quint64 chTrigEnMask = ~quint64(0); // bit n: channel n may trigger

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(TrigCtrlStatConfig, auxWord1), QEM_FIELD(TrigCtrlStatConfig, auxWord2),
                                 QEM_FIELD(TrigCtrlStatConfig, auxWord3), QEM_FIELD(TrigCtrlStatConfig, auxWord4),
                                 QEM_FIELD(TrigCtrlStatConfig, auxWord5), QEM_FIELD(TrigCtrlStatConfig, auxWord6),
                                 QEM_FIELD(TrigCtrlStatConfig, auxWord7), QEM_FIELD(TrigCtrlStatConfig, auxValue1),
                                 QEM_FIELD(TrigCtrlStatConfig, auxValue2), QEM_FIELD(TrigCtrlStatConfig, auxMask),
                                 QEM_FIELD(TrigCtrlStatConfig, chTrigEnMask));
    }
};
QEM_RECORD_EQUALITY(TrigCtrlStatConfig)

// ---- TTL I/O register images (16 bits each; their bit layout belongs to the program that sets them) ----

struct reg_ttl_io_t
{
    quint16 value = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(reg_ttl_io_t, value)); }
};
QEM_RECORD_EQUALITY(reg_ttl_io_t)

// The TTL signals a LEMO connector of a trigger logic unit can carry, as an input or as an output;
// names and descriptions in GixTtlIoControlConfig.
enum class GixTtlInput : quint8 { ExtTrigger, Veto, BusyIn, SpillGate, ClockIn, SyncIn, CalibTrigger };
// The position of a name in either enum is the number that goes into the register, so new signals
// belong at the end. Inputs and outputs are counted separately and overlap: 4 is ClockIn as an
// input and BusyOut as an output.
enum class GixTtlOutput : quint8 { TofTrigger, LumTrigger, TofOr, TofAnd, BusyOut, ClockOut, SyncOut, Pulser };

// The setting of one LEMO connector: bit 15 set for an output, the signal's number in bits 0-7.
struct reg_gix_ttl_io_t
{
    // Bits 8 to 14 belong to neither constant, and both setters below leave them 0.
    static constexpr quint16 OutputBit = 0x8000;
    static constexpr quint16 SignalMask = 0x00FF;

    // There is no "unset" state: the default 0 reads as an input carrying signal 0, ExtTrigger.
    quint16 value = 0;

    // Replaces the whole word, so a connector that was an output becomes an input:
    // setInput(SpillGate) stores 0x0003.
    void setInput(GixTtlInput input) { value = quint16(input) & SignalMask; }
    // setOutput(ClockOut) stores 0x8005. The outer conversion is there because the bitwise
    // operators work in int.
    void setOutput(GixTtlOutput output) { value = quint16(OutputBit | (quint16(output) & SignalMask)); }
    bool isOutput() const { return value & OutputBit; }
    // Says which signal only together with isOutput(): both 0x8005 and 0x0005 give 5, which is
    // ClockOut for the first and SyncIn for the second.
    quint8 signal() const { return quint8(value & SignalMask); }

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(reg_gix_ttl_io_t, value)); }
};
QEM_RECORD_EQUALITY(reg_gix_ttl_io_t)

struct reg_ek24_ttl_io_t
{
    quint16 value = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(reg_ek24_ttl_io_t, value)); }
};
QEM_RECORD_EQUALITY(reg_ek24_ttl_io_t)

// One word per TTL channel of the TTL I/O board.
using Ek24TtlIoConfig = QVector<reg_ek24_ttl_io_t>;

struct TtlIoConfig
{
    QVector<reg_ttl_io_t> regs;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(TtlIoConfig, regs)); }
};
QEM_RECORD_EQUALITY(TtlIoConfig)

// ---- waveform blocks ----

struct WaveBlcChannelConfig
{
    qint32 auxValue1 = 0;
    qint32 auxValue2 = 0;
    quint16 auxWord1 = 16;
    quint16 auxWord2 = 0;
    quint16 auxWord3 = 100;
    quint16 baselineOffset = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveBlcChannelConfig, auxValue1), QEM_FIELD(WaveBlcChannelConfig, auxValue2),
                                 QEM_FIELD(WaveBlcChannelConfig, auxWord1), QEM_FIELD(WaveBlcChannelConfig, auxWord2),
                                 QEM_FIELD(WaveBlcChannelConfig, auxWord3), QEM_FIELD(WaveBlcChannelConfig, baselineOffset));
    }
};
QEM_RECORD_EQUALITY(WaveBlcChannelConfig)

struct WaveBlcConfig
{
    // A reader gets the settings of a channel with channels.value(ch, common). Plain
    // channels.value(ch) would return the struct defaults and ignore what is set here.
    WaveBlcChannelConfig common; // every channel without an entry
    quint16 auxWord = 0;
    // An entry replaces the common settings as a whole, not field by field. channels[3] on a
    // missing channel inserts the struct defaults, so copy common into the new entry before
    // changing a single field.
    QMap<int, WaveBlcChannelConfig> channels;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveBlcConfig, common), QEM_FIELD(WaveBlcConfig, auxWord),
                                 QEM_FIELD(WaveBlcConfig, channels));
    }
};
QEM_RECORD_EQUALITY(WaveBlcConfig)

struct WaveRecConfig
{
    quint32 zsMode = 0; // 0 disabled, 1 analog, 2 digital; non-zero enables the ADC windows
    quint32 preWin = 2;
    quint32 win = 8;
    // From here on the members are output of OvikCoreConfig::makeWaveRecConfig(); a value written
    // here directly is lost at the next derivation, unlike the three window settings above.
    quint32 auxValue1 = 24;
    quint32 auxValue2 = 24;
    // For this map and the ones below, value() reads a missing channel as false or 0. The equality
    // still tells a missing entry from one stored as false, so two blocks that act alike can
    // compare unequal.
    QMap<int, bool> auxChFlags1;
    QMap<int, bool> auxChFlags2;
    QMap<int, bool> auxChFlags3;
    QMap<int, bool> auxChFlags4;
    QMap<int, int> auxChValues;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveRecConfig, zsMode), QEM_FIELD(WaveRecConfig, preWin),
                                 QEM_FIELD(WaveRecConfig, win), QEM_FIELD(WaveRecConfig, auxValue1),
                                 QEM_FIELD(WaveRecConfig, auxValue2), QEM_FIELD(WaveRecConfig, auxChFlags1),
                                 QEM_FIELD(WaveRecConfig, auxChFlags2), QEM_FIELD(WaveRecConfig, auxChFlags3),
                                 QEM_FIELD(WaveRecConfig, auxChFlags4), QEM_FIELD(WaveRecConfig, auxChValues));
    }
};
QEM_RECORD_EQUALITY(WaveRecConfig)

struct WaveTrigChannelConfig
{
    qint32 auxValue = 0;
    quint16 auxWord = 0;
    quint8 auxFlag = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveTrigChannelConfig, auxValue), QEM_FIELD(WaveTrigChannelConfig, auxWord),
                                 QEM_FIELD(WaveTrigChannelConfig, auxFlag));
    }
};
QEM_RECORD_EQUALITY(WaveTrigChannelConfig)

struct WaveTrigConfig
{
    quint32 auxValue = 0;
    quint16 auxWord = 100;
    quint8 auxFlag1 = 0;
    // Filled by OvikCoreConfig::makeWaveTrigConfig() along with the rest of the block, so entries
    // added by hand do not outlast a derivation.
    QMap<int, WaveTrigChannelConfig> channels;
    quint8 auxFlag2 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveTrigConfig, auxValue), QEM_FIELD(WaveTrigConfig, auxWord),
                                 QEM_FIELD(WaveTrigConfig, auxFlag1), QEM_FIELD(WaveTrigConfig, channels),
                                 QEM_FIELD(WaveTrigConfig, auxFlag2));
    }
};
QEM_RECORD_EQUALITY(WaveTrigConfig)

struct XalModuleConfig
{
    quint32 auxValue1 = 0;
    quint32 auxValue2 = 0;
    quint8 auxFlag1 = 0;
    QMap<int, double> auxReals;
    quint8 auxFlag2 = 0;
    quint8 auxFlag3 = 0;
    quint8 auxFlag4 = 0;
    quint8 auxFlag5 = 0;
    quint8 auxFlag6 = 0;
    quint8 auxFlag7 = 0;
    quint32 auxValue3 = 0;
    quint8 auxFlag8 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(XalModuleConfig, auxValue1), QEM_FIELD(XalModuleConfig, auxValue2),
                                 QEM_FIELD(XalModuleConfig, auxFlag1), QEM_FIELD(XalModuleConfig, auxReals),
                                 QEM_FIELD(XalModuleConfig, auxFlag2), QEM_FIELD(XalModuleConfig, auxFlag3),
                                 QEM_FIELD(XalModuleConfig, auxFlag4), QEM_FIELD(XalModuleConfig, auxFlag5),
                                 QEM_FIELD(XalModuleConfig, auxFlag6), QEM_FIELD(XalModuleConfig, auxFlag7),
                                 QEM_FIELD(XalModuleConfig, auxValue3), QEM_FIELD(XalModuleConfig, auxFlag8));
    }
};
QEM_RECORD_EQUALITY(XalModuleConfig)

// ---- time-and-charge digitizer ----

struct TdcCoreConfig
{
    QMap<int, bool> auxChFlags;
    quint32 latency = 8;
    quint32 matchWin = 8;
    quint8 auxFlag1 = 0;
    quint8 auxFlag2 = 0;
    quint8 auxFlag3 = 1;
    quint8 auxFlag4 = 1;
    quint8 auxFlag5 = 1;
    // Signed, unlike the other numbers of this block, because its default is negative; copying it
    // into an unsigned type would turn -1 into 4294967295.
    qint32 auxValue = -1;
    quint8 auxByte1 = 7;
    quint8 auxByte2 = 9;
    quint8 auxByte3 = 0;
    quint8 auxByte4 = 1;
    quint8 auxByte5 = 1;
    quint8 auxByte6 = 0;
    quint16 auxWord = 1;
    quint8 auxFlag6 = 1;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(TdcCoreConfig, auxChFlags), QEM_FIELD(TdcCoreConfig, latency),
                                 QEM_FIELD(TdcCoreConfig, matchWin), QEM_FIELD(TdcCoreConfig, auxFlag1),
                                 QEM_FIELD(TdcCoreConfig, auxFlag2), QEM_FIELD(TdcCoreConfig, auxFlag3),
                                 QEM_FIELD(TdcCoreConfig, auxFlag4), QEM_FIELD(TdcCoreConfig, auxFlag5),
                                 QEM_FIELD(TdcCoreConfig, auxValue), QEM_FIELD(TdcCoreConfig, auxByte1),
                                 QEM_FIELD(TdcCoreConfig, auxByte2), QEM_FIELD(TdcCoreConfig, auxByte3),
                                 QEM_FIELD(TdcCoreConfig, auxByte4), QEM_FIELD(TdcCoreConfig, auxByte5),
                                 QEM_FIELD(TdcCoreConfig, auxByte6), QEM_FIELD(TdcCoreConfig, auxWord),
                                 QEM_FIELD(TdcCoreConfig, auxFlag6));
    }
};
QEM_RECORD_EQUALITY(TdcCoreConfig)

struct OvikCoreConfig
{
    // Gain1 and Gain4 are selector values, not factors: multiplying by the enumerator would give 0
    // or 1 instead of 1 or 4.
    enum Gain { Gain1 = 0, Gain4 = 1 };
    // A channel without an entry in trigEn may trigger.
    static constexpr bool DEF_TRIG_EN = true;

    // A latency of -4 is held as 4294967292, and a cast to qint32 gives -4 back. Comparing or
    // showing the raw value without that cast makes a small negative latency look huge.
    quint32 latency = 8; // qem-kivra keeps negative latencies here as their two's complement
    quint32 matchWin = 8;
    quint8 auxFlag1 = 0; // the ADC gain (setGain / isGain4)
    quint8 auxFlag2 = 0;
    quint8 auxFlag3 = 0;
    quint8 auxFlag4 = 0;
    // A single set of values for the whole digitizer; there is no map by channel here as there is
    // in WaveBlcConfig.
    WaveBlcChannelConfig blc;
    quint8 hptdcHeaderEn = 0;
    quint8 hptdcTrailerEn = 0;
    // Of the four switches from hptdcHeaderEn to trailingEdgeEn, this is the one that is on by
    // default.
    quint8 leadingEdgeEn = 1;
    quint8 trailingEdgeEn = 0;
    QMap<int, bool> auxChFlags1;
    QMap<int, bool> auxChFlags2;
    QMap<int, bool> auxChFlags3;
    QMap<int, bool> auxChFlags4;
    // The value as set, without calibration: the channel's offset in CalResult::thrOffsets is
    // added to it before the DAC code is made. A channel without an entry reads as 0 mV through
    // value().
    QMap<int, int> thresholds; // mV per channel
    // Read it with trigEn.value(ch, DEF_TRIG_EN). Plain value(ch) returns false for a missing
    // channel and would silence one that may trigger.
    QMap<int, bool> trigEn;
    QMap<int, int> auxChValues1;
    QMap<int, bool> auxChFlags5;
    QMap<int, bool> auxChFlags6;
    QMap<int, int> auxChValues2;
    QMap<int, bool> auxChFlags7;
    QMap<int, bool> auxChFlags8;
    QMap<int, int> auxChValues3;
    // Stays 0 until setNCh() is called, and takes part in the equality like the settings do.
    quint32 nCh = 0;

    // Channels of a time-and-charge digitizer of the given kind (0 for a kind outside the family).
    // Every kind of the family has 16: its trigger-enable mask and its threshold DACs are 16 wide.
    static int getNumberOfChannels(DeviceId deviceId)
    {
        // A new kind of the family needs its own case label; without one it falls to the default
        // and counts as a board with no channels.
        switch (deviceId) {
        case 0xD0:
        case 0xD3:
        case 0xD6:
        case 0xE2:
            return 16;
        default:
            return 0;
        }
    }
    // A negative count becomes 0. Converted directly, -1 would turn into 4294967295 channels.
    void setNCh(int n) { nCh = n < 0 ? 0u : static_cast<quint32>(n); }
    // Writes just 0 or 1, so two configurations with the same gain set here also compare equal.
    void setGain(Gain gain) { auxFlag1 = gain == Gain4 ? 1 : 0; }
    // Every non-zero value counts as gain x4, including one that did not come from setGain().
    bool isGain4() const { return auxFlag1 != 0; }

    // The module blocks derived from these settings; each overwrites the whole block it is given
    // (WaveRecConfig keeps its own window settings zsMode, preWin and win). OvikCoreConfigDerivation.cpp.
    void makeTdcCoreConfig(TdcCoreConfig *config, DeviceId deviceId) const;
    // Hand it the board's current block, not a fresh one: the window settings it keeps would
    // otherwise be the defaults 0, 2 and 8 instead of what the user chose.
    void makeWaveRecConfig(WaveRecConfig *config, DeviceId deviceId) const;
    void makeWaveTrigConfig(WaveTrigConfig *config) const;
    void makeHitCoreConfig(HitCoreConfig *config) const;
    void makeBoardGpioConfig(BoardGpioConfig *config) const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(
            QEM_FIELD(OvikCoreConfig, latency), QEM_FIELD(OvikCoreConfig, matchWin), QEM_FIELD(OvikCoreConfig, auxFlag1),
            QEM_FIELD(OvikCoreConfig, auxFlag2), QEM_FIELD(OvikCoreConfig, auxFlag3), QEM_FIELD(OvikCoreConfig, auxFlag4),
            QEM_FIELD(OvikCoreConfig, blc), QEM_FIELD(OvikCoreConfig, hptdcHeaderEn),
            QEM_FIELD(OvikCoreConfig, hptdcTrailerEn), QEM_FIELD(OvikCoreConfig, leadingEdgeEn),
            QEM_FIELD(OvikCoreConfig, trailingEdgeEn), QEM_FIELD(OvikCoreConfig, auxChFlags1),
            QEM_FIELD(OvikCoreConfig, auxChFlags2), QEM_FIELD(OvikCoreConfig, auxChFlags3),
            QEM_FIELD(OvikCoreConfig, auxChFlags4), QEM_FIELD(OvikCoreConfig, thresholds), QEM_FIELD(OvikCoreConfig, trigEn),
            QEM_FIELD(OvikCoreConfig, auxChValues1), QEM_FIELD(OvikCoreConfig, auxChFlags5),
            QEM_FIELD(OvikCoreConfig, auxChFlags6), QEM_FIELD(OvikCoreConfig, auxChValues2),
            QEM_FIELD(OvikCoreConfig, auxChFlags7), QEM_FIELD(OvikCoreConfig, auxChFlags8),
            QEM_FIELD(OvikCoreConfig, auxChValues3), QEM_FIELD(OvikCoreConfig, nCh));
    }
};
QEM_RECORD_EQUALITY(OvikCoreConfig)

struct FipModuleConfig
{
    QMap<int, bool> channelFlags;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(FipModuleConfig, channelFlags)); }
};
QEM_RECORD_EQUALITY(FipModuleConfig)

// ---- counter and histogram unit ----

struct HovStreamConfig
{
    // Stream count-enable of a histogram that histCeEn does not reach.
    static constexpr bool HIST_CE_DEF = true;

    quint8 enabled = 0;
    quint16 pktTimeout = 100; // ms
    quint32 slice = 10;       // ns
    QVector<bool> ceMonitorEn;
    // Indexed by histogram and possibly shorter than their number, so read it with value(hist,
    // HIST_CE_DEF). With the content {false, true}, histogram 0 is off, 1 is on, and 2 is on by
    // the default.
    QVector<bool> histCeEn;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovStreamConfig, enabled), QEM_FIELD(HovStreamConfig, pktTimeout),
                                 QEM_FIELD(HovStreamConfig, slice), QEM_FIELD(HovStreamConfig, ceMonitorEn),
                                 QEM_FIELD(HovStreamConfig, histCeEn));
    }
};
QEM_RECORD_EQUALITY(HovStreamConfig)

struct HovHistLogConfig
{
    quint8 type = 0; // 0 interval, 1 width

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(HovHistLogConfig, type)); }
};
QEM_RECORD_EQUALITY(HovHistLogConfig)

struct HovHistPlotConfig
{
    QString name;
    quint8 enabled = 1;
    // The limit keeps the time in nanoseconds within 32 bits: 4294967 us are 4294967000 ns, while
    // 4294968 us would exceed the largest value, 4294967295.
    quint32 sliceTime = 1000; // us, at most 4294967

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovHistPlotConfig, name), QEM_FIELD(HovHistPlotConfig, enabled),
                                 QEM_FIELD(HovHistPlotConfig, sliceTime));
    }
};
QEM_RECORD_EQUALITY(HovHistPlotConfig)

struct HovHistConfig
{
    QMap<int, HovHistLogConfig> logConfigs;
    // Independent of logConfigs: a histogram may have an entry in one map, in both or in neither.
    // A missing plot entry read with value() is an enabled plot without a name and with a slice of
    // 1000 us.
    QMap<int, HovHistPlotConfig> plotConfigs;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovHistConfig, logConfigs), QEM_FIELD(HovHistConfig, plotConfigs));
    }
};
QEM_RECORD_EQUALITY(HovHistConfig)

struct HovInputChConfig
{
    quint8 inverted = 0;
    // Not tied to the key of the entry: inputs[5] on a missing input inserts one with ch 0, not 5,
    // so ch has to be set explicitly. The type would also accept numbers above 15.
    quint16 ch = 0; // 0 to 15
    // Both tables start with all 16 bits set; clearing a bit changes the result for that one
    // position.
    quint16 ceLut = 0xFFFF;
    quint16 gateLut = 0xFFFF;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovInputChConfig, inverted), QEM_FIELD(HovInputChConfig, ch),
                                 QEM_FIELD(HovInputChConfig, ceLut), QEM_FIELD(HovInputChConfig, gateLut));
    }
};
QEM_RECORD_EQUALITY(HovInputChConfig)

struct HovCoreConfig
{
    HovStreamConfig stream;
    HovHistConfig hist;
    QMap<int, HovInputChConfig> inputs;
    QMap<int, int> thresholds; // mV per channel
    // Kept apart from thresholds, so a channel may have an entry in only one of the two maps; a
    // missing one reads as false through value().
    QMap<int, bool> thresholdNegative;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HovCoreConfig, stream), QEM_FIELD(HovCoreConfig, hist),
                                 QEM_FIELD(HovCoreConfig, inputs), QEM_FIELD(HovCoreConfig, thresholds),
                                 QEM_FIELD(HovCoreConfig, thresholdNegative));
    }
};
QEM_RECORD_EQUALITY(HovCoreConfig)

// Display name of histogram `hist`: its plot name when one is set, else "Hist <n>".
inline QString getHovHistDisplayName(const HovHistConfig &config, int hist)
{
    // value() on a histogram without an entry returns a default configuration with an empty name
    // and adds nothing to the map, so histogram 3 is then shown as "Hist 3".
    const QString name = config.plotConfigs.value(hist).name;
    return name.isEmpty() ? QStringLiteral("Hist %1").arg(hist) : name;
}

// These declarations let the types travel in a QVariant and have to stand outside any namespace,
// after the full definition of each type. In Qt 5, queued signal connections also need
// qRegisterMetaType() at run time.
Q_DECLARE_METATYPE(Ad5328Config)
Q_DECLARE_METATYPE(Ad5622Config)
Q_DECLARE_METATYPE(SparseParams)
Q_DECLARE_METATYPE(AdcLemoMuxCtrlConfig)
Q_DECLARE_METATYPE(AdcSerDesDelay)
Q_DECLARE_METATYPE(ClockControlConfig)
Q_DECLARE_METATYPE(FirFilterConfig)
Q_DECLARE_METATYPE(HitCoreConfig)
Q_DECLARE_METATYPE(StatPreset)
Q_DECLARE_METATYPE(TrigCtrlStatConfig)
Q_DECLARE_METATYPE(reg_ttl_io_t)
Q_DECLARE_METATYPE(reg_gix_ttl_io_t)
Q_DECLARE_METATYPE(reg_ek24_ttl_io_t)
Q_DECLARE_METATYPE(TtlIoConfig)
Q_DECLARE_METATYPE(WaveBlcConfig)
Q_DECLARE_METATYPE(WaveRecConfig)
Q_DECLARE_METATYPE(WaveTrigConfig)
Q_DECLARE_METATYPE(TdcCoreConfig)
Q_DECLARE_METATYPE(OvikCoreConfig)
Q_DECLARE_METATYPE(HovStreamConfig)
Q_DECLARE_METATYPE(HovHistConfig)
Q_DECLARE_METATYPE(HovCoreConfig)
