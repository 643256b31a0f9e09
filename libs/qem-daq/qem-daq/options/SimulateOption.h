#pragma once
// The value of --simulate: "N" boards of the program's first kind (serials 1..N; a program may name
// several kinds, which the boards then take in turn), or a list of
// "KIND:SERIAL" pairs in hex ("D8:1A2B,D8:1A2C").

#include <lib-common/DeviceIndex.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

constexpr int MaxSimulatedBoards = 64;

// The boards named by text; empty with *error set when text is not a valid value.
std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, DeviceId firstKind, QString *error);
// The same for a program of several kinds: "N" gives N boards of the kinds in turn (serials 1..N).
std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, const QList<DeviceId> &kinds, QString *error);

// Whether every board is of one of the kinds a program operates (an empty set takes any kind); if
// not, *error names the first other kind, the kinds taken and an example of them.
bool simulatesOnlyKinds(const QList<DeviceIndex> &boards, const QSet<DeviceId> &kinds, QString *error);
// The kinds in hex, lowest first: "D0, D3, D6, E2".
QString simulatedKindList(const QSet<DeviceId> &kinds);
// A --simulate value for a program of these kinds: one board of each of its two lowest kinds
// ("D0:1A,D3:2B"), of its one kind ("D8:1A").
QString simulateExample(const QSet<DeviceId> &kinds);
