/*
 * Derives display names and simple answers from a board's status, reading an absent optional block
 * as a run not finished or an empty temperature map.
 */
#include "ModularDeviceStatus.h"

QString ModularDeviceStatus::getDeviceName() const
{
    return QStringLiteral("%1-%2").arg(index.getDeviceIdName(), index.getSerialStr());
}

QString ModularDeviceStatus::getDeviceIdent() const
{
    return QStringLiteral("Device %1").arg(getDeviceName());
}

bool ModularDeviceStatus::isRunFinished() const
{
    return runStatistic && runStatistic->isFinished();
}

QMap<QString, double> ModularDeviceStatus::getTemps() const
{
    return sensors ? sensors->temps : QMap<QString, double>();
}
