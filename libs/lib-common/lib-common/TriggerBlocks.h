/*
 * Holds the settings as plain value records whose member initializers are the defaults. Each
 * record names its members in fieldList(); the JSON form and valueEqual() walk that list, so a
 * member left out of it is neither stored nor compared. PhysicalTriggerConfig nests the
 * calibration, channel, run-control and spill records. Changing its calibration enable does not
 * itself touch the masks; unifyAuxTrig() has to run afterwards to bring them in line.
 */
#pragma once
// Trigger and run-control blocks of a board configuration: the physical-trigger block of the
// trigger/readout controllers, the run stop conditions, the Wox trigger logic, the trigger look-up
// table and the element types of the trigger logic units.

#include "ConfigBlocksEquality.h"
#include "FieldList.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

struct CalibrationTriggerConfig
{
    bool enabled = false;
    // For example, 125000 ticks are 125000 * 8 ns = 1 ms.
    quint32 period = 0; // 8 ns ticks
    quint16 count = 0;
    quint32 offset = 0; // 8 ns ticks

    static constexpr auto fieldList()
    {
        // The member names serve as the JSON keys, so after a rename a stored document with the
        // old key no longer sets the member.
        return qem::fields::list(QEM_FIELD(CalibrationTriggerConfig, enabled), QEM_FIELD(CalibrationTriggerConfig, period),
                                 QEM_FIELD(CalibrationTriggerConfig, count), QEM_FIELD(CalibrationTriggerConfig, offset));
    }
};
QEM_RECORD_EQUALITY(CalibrationTriggerConfig)

struct PhysicalTriggerChConfig
{
    QString name; // shown as "Ch #<n>" while empty
    // The channel's flags register word; the named bits alias it, so writing one keeps all others.
    union {
        // The initializer sets the whole word, and fieldList() names this member alone, so storing
        // and comparing it covers the named bits and the gaps between them. With beforeEn = 1,
        // delay = 5 and the rest clear, the word is 1 + 5 * 16 = 81 (0x0051).
        quint16 flags = 0;
        struct
        {
            quint16 beforeEn : 1; // bit 0
            quint16 afterEn : 1;  // bit 1
            quint16 reducEn : 1;  // bit 2
            quint16 : 1;
            // Eight bits hold 0 to 255; a larger number is cut to its low eight bits, so 256
            // becomes 0.
            quint16 delay : 8; // bits 4 to 11
            quint16 : 4;
        };
    };
    quint16 reducFactor = 0;
    quint16 beforeTime = 0;
    quint16 afterTime = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(PhysicalTriggerChConfig, name), QEM_FIELD(PhysicalTriggerChConfig, flags),
                                 QEM_FIELD(PhysicalTriggerChConfig, reducFactor),
                                 QEM_FIELD(PhysicalTriggerChConfig, beforeTime),
                                 QEM_FIELD(PhysicalTriggerChConfig, afterTime));
    }
};
QEM_RECORD_EQUALITY(PhysicalTriggerChConfig)

struct RcTrigConfig
{
    quint16 auxWord1 = 0;
    // Being an integer and not a bool, it travels in JSON as a number, and a JSON true or false is
    // refused on reading.
    quint8 runEn = 1; // the controller's run enable (bit 15 of its control register)
    quint16 auxWord2 = 1;
    double auxReal1 = 1000.0;
    double auxReal2 = 1000.0;
    double auxReal3 = 10.0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RcTrigConfig, auxWord1), QEM_FIELD(RcTrigConfig, runEn),
                                 QEM_FIELD(RcTrigConfig, auxWord2), QEM_FIELD(RcTrigConfig, auxReal1),
                                 QEM_FIELD(RcTrigConfig, auxReal2), QEM_FIELD(RcTrigConfig, auxReal3));
    }
};
QEM_RECORD_EQUALITY(RcTrigConfig)

struct SpillConfig
{
    quint32 auxValue1 = 0;
    quint32 auxValue2 = 0;
    quint32 auxValue3 = 1000;
    quint32 auxValue4 = 1;
    quint32 auxValue5 = 1000;
    quint32 auxValue6 = 7;
    quint8 auxFlag = 0;
    quint32 auxValue7 = 7000;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(SpillConfig, auxValue1), QEM_FIELD(SpillConfig, auxValue2),
                                 QEM_FIELD(SpillConfig, auxValue3), QEM_FIELD(SpillConfig, auxValue4),
                                 QEM_FIELD(SpillConfig, auxValue5), QEM_FIELD(SpillConfig, auxValue6),
                                 QEM_FIELD(SpillConfig, auxFlag), QEM_FIELD(SpillConfig, auxValue7));
    }
};
QEM_RECORD_EQUALITY(SpillConfig)

struct PhysicalTriggerConfig
{
    // Bit of startMask and readMask that belongs to the calibration trigger.
    static constexpr quint32 CALIB_TRIGGER_BIT = 1u << 16;

    quint16 matchWin = 2;  // 8 ns ticks
    quint16 trigDelay = 0; // 8 ns ticks
    // The default of 50 ticks is 400 ns.
    quint16 l0Extend = 50; // 8 ns ticks
    CalibrationTriggerConfig calibTrigger;
    // Bits 0 to 15 match the sixteen channels made by the constructor, and bit 16 is
    // CALIB_TRIGGER_BIT: channel 3 together with the calibration trigger is 0x10008.
    quint32 startMask = 0; // bit n: channel n
    quint32 readMask = 0;
    quint16 latency = 2;
    quint16 readPoints = 4;
    bool chWaveformEn = true;
    bool oscDelayed = false;
    // A JSON read replaces the list with as many entries as the document's array has, so sixteen
    // is the starting size and not a fixed one.
    QVector<PhysicalTriggerChConfig> channels;
    RcTrigConfig rcTrig;
    SpillConfig spill;

    // Gives a new block sixteen default channels, so indices 0 to 15 exist before any settings are
    // read.
    PhysicalTriggerConfig() { channels.resize(16); }

    // Makes the calibration trigger's bit of both masks follow its enable.
    void unifyAuxTrig()
    {
        // Only bit 16 changes, so the channel bits survive: a startMask of 0x00005 becomes 0x10005
        // when enabled and 0x00005 again when disabled. Repeating the call changes nothing more.
        if (calibTrigger.enabled) {
            startMask |= CALIB_TRIGGER_BIT;
            readMask |= CALIB_TRIGGER_BIT;
        } else {
            // Clearing is needed as well as setting, since a mask may still carry the bit from a
            // time when the calibration trigger was enabled.
            startMask &= ~CALIB_TRIGGER_BIT;
            readMask &= ~CALIB_TRIGGER_BIT;
        }
    }

    static constexpr auto fieldList()
    {
        // The nested records have field lists of their own, so they become nested JSON objects,
        // and channels becomes an array of objects.
        return qem::fields::list(
            QEM_FIELD(PhysicalTriggerConfig, matchWin), QEM_FIELD(PhysicalTriggerConfig, trigDelay),
            QEM_FIELD(PhysicalTriggerConfig, l0Extend), QEM_FIELD(PhysicalTriggerConfig, calibTrigger),
            QEM_FIELD(PhysicalTriggerConfig, startMask), QEM_FIELD(PhysicalTriggerConfig, readMask),
            QEM_FIELD(PhysicalTriggerConfig, latency), QEM_FIELD(PhysicalTriggerConfig, readPoints),
            QEM_FIELD(PhysicalTriggerConfig, chWaveformEn), QEM_FIELD(PhysicalTriggerConfig, oscDelayed),
            QEM_FIELD(PhysicalTriggerConfig, channels), QEM_FIELD(PhysicalTriggerConfig, rcTrig),
            QEM_FIELD(PhysicalTriggerConfig, spill));
    }
};
QEM_RECORD_EQUALITY(PhysicalTriggerConfig)

// The physical-trigger block as the record member of the trigger/readout controllers.
using KibCoreConfig = PhysicalTriggerConfig;

// Each limit has a separate enable, so its value is kept while the enable is 0. The spill member
// is a copy of its own: changing it does not reach the one in PhysicalTriggerConfig.
struct RunLogicConfig
{
    quint8 timeLimitEn = 0;
    quint8 countLimitEn = 0;
    quint32 timeLimit = 1000;
    quint32 countLimit = 1;
    SpillConfig spill;
    quint8 auxFlag = 0;
    quint16 auxWord = 1000;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(RunLogicConfig, timeLimitEn), QEM_FIELD(RunLogicConfig, countLimitEn),
                                 QEM_FIELD(RunLogicConfig, timeLimit), QEM_FIELD(RunLogicConfig, countLimit),
                                 QEM_FIELD(RunLogicConfig, spill), QEM_FIELD(RunLogicConfig, auxFlag),
                                 QEM_FIELD(RunLogicConfig, auxWord));
    }
};
QEM_RECORD_EQUALITY(RunLogicConfig)

struct WoxKibConfig
{
    // The listed codes skip 2, and the type itself does not restrict the number.
    qint32 eastLogic = 3; // 0 common OR, 1 common AND, 3 majority
    quint8 eastThr = 0;   // 0 to 5
    qint32 westLogic = 3;
    quint8 westThr = 0;
    // Shares the codes 0 and 1 with the east and west logic but has no majority code.
    qint32 outLogic = 0; // 0 OR, 1 AND
    // This list and the two after it start empty, unlike the channels of PhysicalTriggerConfig, so
    // an index is valid only once they are filled.
    QVector<unsigned short> inShaper;
    QVector<unsigned short> inDelay;
    // The full table takes 256 / 16 = 16 words.
    QVector<unsigned short> phyTrigLut; // 256 bits, 16 per word

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WoxKibConfig, eastLogic), QEM_FIELD(WoxKibConfig, eastThr),
                                 QEM_FIELD(WoxKibConfig, westLogic), QEM_FIELD(WoxKibConfig, westThr),
                                 QEM_FIELD(WoxKibConfig, outLogic), QEM_FIELD(WoxKibConfig, inShaper),
                                 QEM_FIELD(WoxKibConfig, inDelay), QEM_FIELD(WoxKibConfig, phyTrigLut));
    }
};
QEM_RECORD_EQUALITY(WoxKibConfig)

struct TrigLutConfig
{
    QString auxText;
    // Travels in JSON as base64 text, so zero bytes and bytes that are not text survive.
    QByteArray auxBytes;
    bool auxFlag = false;
    QVector<unsigned short> auxWords1;
    QVector<unsigned short> auxWords2;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(TrigLutConfig, auxText), QEM_FIELD(TrigLutConfig, auxBytes),
                                 QEM_FIELD(TrigLutConfig, auxFlag), QEM_FIELD(TrigLutConfig, auxWords1),
                                 QEM_FIELD(TrigLutConfig, auxWords2));
    }
};
QEM_RECORD_EQUALITY(TrigLutConfig)

struct Gix40LvdsTofTriggerModConfig
{
    quint16 shaper = 0;
    // Holds one whole bool for each element, not packed bits as std::vector<bool> does, and starts
    // empty.
    QVector<bool> channelEn;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Gix40LvdsTofTriggerModConfig, shaper),
                                 QEM_FIELD(Gix40LvdsTofTriggerModConfig, channelEn));
    }
};
QEM_RECORD_EQUALITY(Gix40LvdsTofTriggerModConfig)

Q_DECLARE_METATYPE(CalibrationTriggerConfig)
Q_DECLARE_METATYPE(PhysicalTriggerChConfig)
Q_DECLARE_METATYPE(RcTrigConfig)
Q_DECLARE_METATYPE(SpillConfig)
Q_DECLARE_METATYPE(PhysicalTriggerConfig)
Q_DECLARE_METATYPE(RunLogicConfig)
Q_DECLARE_METATYPE(WoxKibConfig)
Q_DECLARE_METATYPE(TrigLutConfig)
Q_DECLARE_METATYPE(Gix40LvdsTofTriggerModConfig)
