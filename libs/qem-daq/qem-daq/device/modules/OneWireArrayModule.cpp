/*
 * Reads the sensor array in two steps: the count first, then one batch sized from it. Init only
 * checks that the bus is accessible, and any failed step yields an empty result rather than a
 * partial list.
 */
#include "OneWireArrayModule.h"

bool OneWireArrayModule::init()
{
    setInitialized(isBusAccessible());
    return isInitialized();
}

std::optional<OneWireArrayStatus> OneWireArrayModule::readStatus() const
{
    quint16 busStatus = 0;
    quint16 count = 0;
    tarnu::RegOpVector head{tarnu::RegOp(tarnu::OpMode::Read, REG_BUS_STATUS, 0, &busStatus),
                            tarnu::RegOp(tarnu::OpMode::Read, REG_SENSOR_COUNT, 0, &count)};
    // The count comes from the board, so it is checked before it sizes the buffer and the second
    // batch.
    if (!isBusAccessible() || !getBus().regOpExec(head) || count > MAX_SENSORS)
        return std::nullopt;

    QVector<quint16> words(count * SENSOR_RECORD_WORDS);
    tarnu::RegOpVector ops;
    ops.reserve(words.size());
    for (int i = 0; i < words.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_SENSORS + i), 0, &words[i]));
    if (!ops.isEmpty() && !getBus().regOpExec(ops))
        return std::nullopt;

    OneWireArrayStatus status;
    status.busStatus = busStatus;
    for (int s = 0; s < count; ++s) {
        const quint16 *record = words.constData() + s * SENSOR_RECORD_WORDS;
        BMSensor sensor;
        for (int w = 0; w < 4; ++w)
            sensor.romId |= quint64(record[w]) << (16 * w);
        // The cast to qint16 restores the sign: 0xFFF0 is -16, which gives -1.0 °C.
        sensor.temperature = qint16(record[4]) * TEMPERATURE_LSB;
        status.sensors.append(sensor);
    }
    return status;
}
