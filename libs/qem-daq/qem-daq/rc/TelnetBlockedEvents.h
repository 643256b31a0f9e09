#pragma once
// Per-board count of the events blocked during a timed run of the text remote control.

#include <lib-common/DeviceIndex.h>

#include <QMap>
#include <QMetaType>

using TelnetBlockedEvents = QMap<DeviceIndex, quint64>;
