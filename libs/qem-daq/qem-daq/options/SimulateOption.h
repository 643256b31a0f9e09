#pragma once
// The value of --simulate: "N" boards of the program's first kind (serials 1..N; a program may name
// several kinds, which the boards then take in turn), or a list of
// "KIND:SERIAL" pairs in hex ("D8:1A2B,D8:1A2C").

#include <lib-common/DeviceIndex.h>

#include <QList>
#include <QString>

#include <optional>

constexpr int MaxSimulatedBoards = 64;

// The boards named by text; empty with *error set when text is not a valid value.
std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, DeviceId firstKind, QString *error);
// The same for a program of several kinds: "N" gives N boards of the kinds in turn (serials 1..N).
std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, const QList<DeviceId> &kinds, QString *error);
