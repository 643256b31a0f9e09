#pragma once
// The blocks of a board's status record. The framework fills them from the board; programs read a
// few of them and carry the rest. Member order and widths are part of the record's layout.

#include "ConfigBlocks.h" // ClockControlType
#include "ConfigBlocksEquality.h"
#include "FieldList.h"
#include "TaiTime.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <optional>

// Board-level status words.
struct StatusBlock1
{
    quint32 status = 0;
    quint32 errorFlags = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock1, status), QEM_FIELD(StatusBlock1, errorFlags));
    }
};

// One power rail of the hardware monitor.
struct PowerSensor
{
    double voltage = 0; // V
    double current = 0; // A
    double power = 0;   // W

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(PowerSensor, voltage), QEM_FIELD(PowerSensor, current),
                                 QEM_FIELD(PowerSensor, power));
    }
};

// Hardware monitor readings.
struct SensorsStatus
{
    quint8 monitorFlags = 0;
    quint16 vccInt = 0; // mV
    quint16 vccAux = 0; // mV
    quint16 vccBram = 0; // mV
    quint8 alarmBits = 0;
    quint16 dieTemp = 0;   // raw reading
    quint16 boardTemp = 0; // raw reading
    quint64 uptime = 0;    // s
    quint32 readCount = 0;
    QMap<QString, double> temps; // °C by sensor name
    QMap<QString, PowerSensor> power;
    quint8 fanCount = 0;
    quint32 fanSpeed = 0; // rpm
    quint16 auxWord = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(
            QEM_FIELD(SensorsStatus, monitorFlags), QEM_FIELD(SensorsStatus, vccInt), QEM_FIELD(SensorsStatus, vccAux),
            QEM_FIELD(SensorsStatus, vccBram), QEM_FIELD(SensorsStatus, alarmBits), QEM_FIELD(SensorsStatus, dieTemp),
            QEM_FIELD(SensorsStatus, boardTemp), QEM_FIELD(SensorsStatus, uptime), QEM_FIELD(SensorsStatus, readCount),
            QEM_FIELD(SensorsStatus, temps), QEM_FIELD(SensorsStatus, power), QEM_FIELD(SensorsStatus, fanCount),
            QEM_FIELD(SensorsStatus, fanSpeed), QEM_FIELD(SensorsStatus, auxWord));
    }
};

// Reset and power-on counters.
struct StatusBlock2
{
    quint32 resetCount = 0;
    quint32 powerOnCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock2, resetCount), QEM_FIELD(StatusBlock2, powerOnCount));
    }
};

struct ClockControlStatus
{
    quint8 selected = 0;
    QMap<ClockControlType, bool> states; // locked per clock control kind
    quint32 lossOfLockCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(ClockControlStatus, selected), QEM_FIELD(ClockControlStatus, states),
                                 QEM_FIELD(ClockControlStatus, lossOfLockCount));
    }
};

// Deserializer states: a deserializer is good when its okFlags entry is true and its errorFlags
// entry false.
struct DesStatus
{
    QVector<bool> okFlags;
    QVector<bool> errorFlags;
    quint32 desCount = 0;
    quint16 statusBits = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(DesStatus, okFlags), QEM_FIELD(DesStatus, errorFlags),
                                 QEM_FIELD(DesStatus, desCount), QEM_FIELD(DesStatus, statusBits));
    }
};

// One front-end link.
struct FeLinkStatus
{
    bool up = false;
    quint16 status = 0;
    quint32 errorCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(FeLinkStatus, up), QEM_FIELD(FeLinkStatus, status),
                                 QEM_FIELD(FeLinkStatus, errorCount));
    }
};

// Firmware identification as the board reports it.
struct StatusBlock4
{
    quint8 flags = 0;
    quint32 buildNumber = 0;
    quint8 variant = 0;
    QString versionText;
    quint16 revision = 0;
    double clockMHz = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock4, flags), QEM_FIELD(StatusBlock4, buildNumber),
                                 QEM_FIELD(StatusBlock4, variant), QEM_FIELD(StatusBlock4, versionText),
                                 QEM_FIELD(StatusBlock4, revision), QEM_FIELD(StatusBlock4, clockMHz));
    }
};

// Trigger logic counters.
struct StatusBlock6
{
    quint32 status = 0;
    quint16 inputMask = 0;
    QVector<quint32> inputCounters;
    quint64 triggerCount = 0;
    quint64 rejectedCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock6, status), QEM_FIELD(StatusBlock6, inputMask),
                                 QEM_FIELD(StatusBlock6, inputCounters), QEM_FIELD(StatusBlock6, triggerCount),
                                 QEM_FIELD(StatusBlock6, rejectedCount));
    }
};

// Optical module readings.
struct StatusBlock7
{
    quint16 status = 0;
    quint64 serial = 0;
    QMap<QString, double> readings;
    quint32 flags = 0;
    quint16 rxPower = 0;
    quint16 txPower = 0;
    quint16 temperature = 0;
    quint16 supply = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock7, status), QEM_FIELD(StatusBlock7, serial),
                                 QEM_FIELD(StatusBlock7, readings), QEM_FIELD(StatusBlock7, flags),
                                 QEM_FIELD(StatusBlock7, rxPower), QEM_FIELD(StatusBlock7, txPower),
                                 QEM_FIELD(StatusBlock7, temperature), QEM_FIELD(StatusBlock7, supply));
    }
};

// One network port.
struct NetworkPortStatus
{
    bool linkUp = false;
    quint32 speedMbps = 0;
    quint64 rxPackets = 0;
    quint64 txPackets = 0;
    quint32 errorCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(NetworkPortStatus, linkUp), QEM_FIELD(NetworkPortStatus, speedMbps),
                                 QEM_FIELD(NetworkPortStatus, rxPackets), QEM_FIELD(NetworkPortStatus, txPackets),
                                 QEM_FIELD(NetworkPortStatus, errorCount));
    }
};

// Data-stream link counters.
struct StatusBlock8
{
    quint32 status = 0;
    quint64 sentPackets = 0;
    quint64 droppedPackets = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock8, status), QEM_FIELD(StatusBlock8, sentPackets),
                                 QEM_FIELD(StatusBlock8, droppedPackets));
    }
};

// The board's run statistics: a state word and a fixed set of counters, read by index.
struct RunStatistic
{
    enum CounterIndex : qint32 {
        AcceptedEvents = 0,
        BlockedEvents = 1,
        LostEvents = 2,
        RunTimeMs = 3,
        CounterCount
    };
    enum StateBit : quint32 {
        RunActive = 0x1,
        RunFinished = 0x2, // a time or count limit ended the run
    };

    quint32 state = 0;
    std::array<quint64, CounterCount> counters{};

    // The counter at `index`; 0 with a warning for an index outside the set.
    quint64 getCounter(CounterIndex index) const;
    bool isFinished() const { return state & RunFinished; }

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RunStatistic, state), QEM_FIELD(RunStatistic, counters));
    }
};

// Data-stream buffer fill levels.
struct StatusBlock9
{
    quint32 fifoLevel = 0;
    quint32 fifoMax = 0;
    quint32 overflowCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock9, fifoLevel), QEM_FIELD(StatusBlock9, fifoMax),
                                 QEM_FIELD(StatusBlock9, overflowCount));
    }
};

// One time-to-digital converter chip of the TDC core.
struct HptdcStatus
{
    bool pllLocked = false;
    bool dllLocked = false;
    quint16 errorBits = 0;
    quint32 fifoOverflows = 0;

    // What is wrong with the chip, one line per finding; empty when it is healthy.
    QString getSummary() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(HptdcStatus, pllLocked), QEM_FIELD(HptdcStatus, dllLocked),
                                 QEM_FIELD(HptdcStatus, errorBits), QEM_FIELD(HptdcStatus, fifoOverflows));
    }
};

struct TdcCoreStatus
{
    quint32 status = 0;
    QVector<HptdcStatus> hptdcStatus;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(TdcCoreStatus, status), QEM_FIELD(TdcCoreStatus, hptdcStatus));
    }
};

// One deserializer channel of a link decoder; bits 0 and 1 of `status` both set mean a good link.
struct GixDecDesChStatus
{
    enum StatusBit : quint16 {
        RxLocked = 0x1,
        Aligned = 0x2,
        CodeError = 0x4,
    };

    quint16 status = 0;
    quint16 bitSlip = 0;
    quint16 iDelay = 0;
    quint32 rxCodeErrCnt = 0;

    bool isOk() const { return (status & (RxLocked | Aligned)) == (RxLocked | Aligned); }
    // One text per state bit: the two link bits always, the others when set.
    QStringList getStatusStringList() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(GixDecDesChStatus, status), QEM_FIELD(GixDecDesChStatus, bitSlip),
                                 QEM_FIELD(GixDecDesChStatus, iDelay), QEM_FIELD(GixDecDesChStatus, rxCodeErrCnt));
    }
};

// Element i for channel i.
using GixDecDesStatus = QVector<GixDecDesChStatus>;

struct Gix40LvdsLuminosityStatus
{
    quint64 state = 0; // one input-state bit per luminosity channel
    QVector<quint32> counters;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Gix40LvdsLuminosityStatus, state),
                                 QEM_FIELD(Gix40LvdsLuminosityStatus, counters));
    }
};

struct Gix40LvdsTofTriggerModStatus
{
    quint64 state = 0; // one input-state bit per module channel row
    QVector<quint32> counters;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Gix40LvdsTofTriggerModStatus, state),
                                 QEM_FIELD(Gix40LvdsTofTriggerModStatus, counters));
    }
};

// One element per trigger module.
using Gix40LvdsTofTriggerStatus = QVector<Gix40LvdsTofTriggerModStatus>;

struct EvNumStatus
{
    quint32 status = 0;
    quint64 evNum = 0; // the board's event number

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(EvNumStatus, status), QEM_FIELD(EvNumStatus, evNum));
    }
};

// Spill counters.
struct StatusBlock10
{
    quint32 spillCount = 0;
    quint32 spillTimeMs = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock10, spillCount), QEM_FIELD(StatusBlock10, spillTimeMs));
    }
};

// Baseline correction of a waveform digitizer.
struct WaveBlcStatus
{
    enum ChannelRegArray : qint32 {
        Baseline = 0,
        Offset = 1,
        Threshold = 2,
        Hysteresis = 3,
    };

    quint32 nCh = 0; // channel count
    quint16 ctrl = 0;
    QMap<ChannelRegArray, quint16> regs;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WaveBlcStatus, nCh), QEM_FIELD(WaveBlcStatus, ctrl),
                                 QEM_FIELD(WaveBlcStatus, regs));
    }
};

// Serial-line link counters.
struct StatusBlock11
{
    quint32 status = 0;
    quint32 errorCount = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(StatusBlock11, status), QEM_FIELD(StatusBlock11, errorCount));
    }
};

// White Rabbit timing. A time code is one 64-bit word: TAI seconds above bit 28, the 8 ns cycle
// count within the second in the low 28 bits (see TaiTime); the board keeps four saved codes, raw.
struct WrStatus
{
    static constexpr int SavedTimeCodeCount = 4;
    static constexpr int CycleBits = 28;

    bool linkUp = false;
    quint8 mode = 0;
    bool locked = false;
    quint64 taiSeconds = 0;
    quint32 cycles = 0;
    std::array<quint64, SavedTimeCodeCount> savedTimeCodes{};

    // The current time code, made from taiSeconds and cycles.
    quint64 rawTimeCode() const;
    // The current time.
    TaiTime timeCode() const;
    // Saved time code 0..3 as a time; the zero time with a warning for any other index.
    TaiTime savedTimeCode(int index) const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WrStatus, linkUp), QEM_FIELD(WrStatus, mode), QEM_FIELD(WrStatus, locked),
                                 QEM_FIELD(WrStatus, taiSeconds), QEM_FIELD(WrStatus, cycles),
                                 QEM_FIELD(WrStatus, savedTimeCodes));
    }
};

// Self-describing bus: a product record (vendor, device, name, version, date).
struct SdbProduct
{
    quint64 vendorId = 0;
    quint32 deviceId = 0;
    QString name;
    QString version;
    QString date;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SdbProduct, vendorId), QEM_FIELD(SdbProduct, deviceId),
                                 QEM_FIELD(SdbProduct, name), QEM_FIELD(SdbProduct, version),
                                 QEM_FIELD(SdbProduct, date));
    }
};

// One device record of the bus: its class, bus flags and byte address range.
struct SdbDevice
{
    quint8 abiClass = 0;
    quint8 abiVersion = 0;
    quint32 busFlags = 0;
    quint64 addrFirst = 0;
    quint64 addrLast = 0;
    SdbProduct product;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SdbDevice, abiClass), QEM_FIELD(SdbDevice, abiVersion),
                                 QEM_FIELD(SdbDevice, busFlags), QEM_FIELD(SdbDevice, addrFirst),
                                 QEM_FIELD(SdbDevice, addrLast), QEM_FIELD(SdbDevice, product));
    }
};

// The bus header with the firmware's build description. Every number starts at zero.
struct SdbData
{
    quint8 sdbVersion = 0;
    quint16 recordCount = 0;
    quint8 busType = 0;
    quint8 interconnectVersion = 0;
    quint64 addrFirst = 0;
    quint64 addrLast = 0;
    SdbProduct product;
    QVector<SdbDevice> devices;
    quint8 buildFlags = 0;
    QString gitHash;
    QString buildDate;
    QString buildTime;
    QString buildHost;
    QString builder;
    QString toolVersion;
    quint8 releaseType = 0;
    quint8 versionMajor = 0;
    quint8 versionMinor = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(
            QEM_FIELD(SdbData, sdbVersion), QEM_FIELD(SdbData, recordCount), QEM_FIELD(SdbData, busType),
            QEM_FIELD(SdbData, interconnectVersion), QEM_FIELD(SdbData, addrFirst), QEM_FIELD(SdbData, addrLast),
            QEM_FIELD(SdbData, product), QEM_FIELD(SdbData, devices), QEM_FIELD(SdbData, buildFlags),
            QEM_FIELD(SdbData, gitHash), QEM_FIELD(SdbData, buildDate), QEM_FIELD(SdbData, buildTime),
            QEM_FIELD(SdbData, buildHost), QEM_FIELD(SdbData, builder), QEM_FIELD(SdbData, toolVersion),
            QEM_FIELD(SdbData, releaseType), QEM_FIELD(SdbData, versionMajor), QEM_FIELD(SdbData, versionMinor));
    }
};

// One module found on the bus.
struct SdbModuleIndex
{
    quint64 value = 0;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(SdbModuleIndex, value)); }
};

QEM_RECORD_EQUALITY(StatusBlock1)
QEM_RECORD_EQUALITY(PowerSensor)
QEM_RECORD_EQUALITY(SensorsStatus)
QEM_RECORD_EQUALITY(StatusBlock2)
QEM_RECORD_EQUALITY(ClockControlStatus)
QEM_RECORD_EQUALITY(DesStatus)
QEM_RECORD_EQUALITY(FeLinkStatus)
QEM_RECORD_EQUALITY(StatusBlock4)
QEM_RECORD_EQUALITY(StatusBlock6)
QEM_RECORD_EQUALITY(StatusBlock7)
QEM_RECORD_EQUALITY(NetworkPortStatus)
QEM_RECORD_EQUALITY(StatusBlock8)
QEM_RECORD_EQUALITY(RunStatistic)
QEM_RECORD_EQUALITY(StatusBlock9)
QEM_RECORD_EQUALITY(HptdcStatus)
QEM_RECORD_EQUALITY(TdcCoreStatus)
QEM_RECORD_EQUALITY(GixDecDesChStatus)
QEM_RECORD_EQUALITY(Gix40LvdsLuminosityStatus)
QEM_RECORD_EQUALITY(Gix40LvdsTofTriggerModStatus)
QEM_RECORD_EQUALITY(EvNumStatus)
QEM_RECORD_EQUALITY(StatusBlock10)
QEM_RECORD_EQUALITY(WaveBlcStatus)
QEM_RECORD_EQUALITY(StatusBlock11)
QEM_RECORD_EQUALITY(WrStatus)
QEM_RECORD_EQUALITY(SdbProduct)
QEM_RECORD_EQUALITY(SdbDevice)
QEM_RECORD_EQUALITY(SdbData)
QEM_RECORD_EQUALITY(SdbModuleIndex)

// The blocks that travel alone through queued connections.
Q_DECLARE_METATYPE(DesStatus)
Q_DECLARE_METATYPE(RunStatistic)
Q_DECLARE_METATYPE(HptdcStatus)
Q_DECLARE_METATYPE(TdcCoreStatus)
Q_DECLARE_METATYPE(GixDecDesChStatus)
Q_DECLARE_METATYPE(Gix40LvdsLuminosityStatus)
Q_DECLARE_METATYPE(Gix40LvdsTofTriggerModStatus)
Q_DECLARE_METATYPE(EvNumStatus)
Q_DECLARE_METATYPE(WaveBlcStatus)
Q_DECLARE_METATYPE(WrStatus)
Q_DECLARE_METATYPE(SdbData)
