#pragma once
// One point of the InfluxDB line protocol:
//   measurement[,tag=value...] field=value[,field=value...] [timestamp]\n
// Measurement names escape commas and spaces; tag keys, tag values and field keys escape commas,
// equals signs and spaces; string field values are quoted with " and \ escaped; integers carry a
// trailing i, booleans are true/false, other numbers are written as floats.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>

// The point as one line with its newline, or empty with the reason in `error` when the point
// cannot be written (no measurement, no field, a newline anywhere, a non-finite number, an
// unsigned value beyond the signed 64-bit range). Tags with an empty key or value are left out.
QByteArray lineProtocolPoint(const QString &measurement, const QMap<QString, QVariant> &fields,
                             const QMap<QString, QString> &tags, std::optional<qint64> timestampNs,
                             QString *error = nullptr);
