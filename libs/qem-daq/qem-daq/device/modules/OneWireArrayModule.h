#pragma once
// The one-wire sensor array of a digitizer board: the temperature sensors on its one-wire bus,
// each with its 64-bit ROM code, scanned by the firmware. It sits in the system block, outside the
// self-description, so the board object makes it on its whole bus before the first connection.

#include <qem-daq/device/modules/AbstractEasyDeviceModule.h>
#include <qem-daq/device/SystemRegisters.h>

#include <QMetaType>
#include <QVector>

#include <optional>

// One sensor of the array: its ROM code and its last temperature in °C.
struct BMSensor
{
    quint64 romId = 0;
    double temperature = 0.0;
};

inline bool operator==(const BMSensor &a, const BMSensor &b)
{
    return a.romId == b.romId && a.temperature == b.temperature;
}
inline bool operator!=(const BMSensor &a, const BMSensor &b)
{
    return !(a == b);
}

// One reading of the array: the sensors found, and the bus status word of the scan.
struct OneWireArrayStatus
{
    QVector<BMSensor> sensors;
    quint16 busStatus = 0;
};

inline bool operator==(const OneWireArrayStatus &a, const OneWireArrayStatus &b)
{
    return a.busStatus == b.busStatus && a.sensors == b.sensors;
}
inline bool operator!=(const OneWireArrayStatus &a, const OneWireArrayStatus &b)
{
    return !(a == b);
}

class OneWireArrayModule : public AbstractEasyDeviceModule
{
public:
    // Absolute word addresses.
    enum Reg : quint16 {
        REG_BUS_STATUS = SystemRegisters::REG_ONE_WIRE_BASE,
        REG_SENSOR_COUNT = SystemRegisters::REG_ONE_WIRE_BASE + 0x01,
        // One record per sensor: ROM code (4 words, low first), then the temperature.
        REG_SENSORS = SystemRegisters::REG_ONE_WIRE_BASE + 0x10,
    };
    static constexpr quint16 SENSOR_RECORD_WORDS = 5;
    static constexpr int MAX_SENSORS = 16;
    // The temperature word counts 1/16 °C, signed.
    static constexpr double TEMPERATURE_LSB = 1.0 / 16.0;

    using AbstractEasyDeviceModule::AbstractEasyDeviceModule;

    // Nothing to read in advance: the array is scanned at every status read.
    bool init() override;
    // Empty when the board cannot be read or lists more sensors than the array holds.
    std::optional<OneWireArrayStatus> readStatus() const;
};

Q_DECLARE_METATYPE(BMSensor)
Q_DECLARE_METATYPE(OneWireArrayStatus)
