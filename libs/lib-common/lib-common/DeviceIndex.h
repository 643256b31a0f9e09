#pragma once
// Identity of one board: its kind byte and its serial number.

#include "FieldList.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <cstdint>

using DeviceId = quint8;

struct DeviceIndex
{
    DeviceId deviceId = 0;
    quint64 serial = 0;

    constexpr DeviceIndex() = default;
    constexpr DeviceIndex(DeviceId id, quint64 serialNumber) : deviceId(id), serial(serialNumber) {}

    // Valid when both the kind and the serial are non-zero; {0, 0} is the null index.
    constexpr bool isValid() const { return deviceId != 0 && serial != 0; }
    constexpr bool isNull() const { return deviceId == 0 && serial == 0; }

    // Display texts: the kind's name ("0xD8" for a kind without one) and the serial in hex.
    QString getDeviceIdName() const;
    QString getSerialStr() const;
    // "<kind name>-<serial>", for logs and titles.
    QString toString() const;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(DeviceIndex, deviceId), QEM_FIELD(DeviceIndex, serial));
    }
};

constexpr bool operator==(const DeviceIndex &a, const DeviceIndex &b)
{
    return a.deviceId == b.deviceId && a.serial == b.serial;
}
constexpr bool operator!=(const DeviceIndex &a, const DeviceIndex &b)
{
    return !(a == b);
}
// Kind first, then serial: two indexes are equivalent exactly when both fields are equal.
constexpr bool operator<(const DeviceIndex &a, const DeviceIndex &b)
{
    return a.deviceId != b.deviceId ? a.deviceId < b.deviceId : a.serial < b.serial;
}

inline uint qHash(const DeviceIndex &index, uint seed = 0)
{
    return ::qHash(quint64(index.serial) ^ (quint64(index.deviceId) << 56), seed) ^ ::qHash(index.deviceId, seed);
}

struct DeviceIndexEnabled
{
    DeviceIndex index;
    bool enabled = false;

    DeviceIndexEnabled() = default;
    DeviceIndexEnabled(const DeviceIndex &i, bool e) : index(i), enabled(e) {}

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(DeviceIndexEnabled, index), QEM_FIELD(DeviceIndexEnabled, enabled));
    }
};

inline bool operator==(const DeviceIndexEnabled &a, const DeviceIndexEnabled &b)
{
    return a.index == b.index && a.enabled == b.enabled;
}
inline bool operator!=(const DeviceIndexEnabled &a, const DeviceIndexEnabled &b)
{
    return !(a == b);
}

// The enabled set of boards: every known board with its enabled flag.
class DeviceIndexEnabledMap : public QMap<DeviceIndex, DeviceIndexEnabled>
{
public:
    using QMap<DeviceIndex, DeviceIndexEnabled>::QMap;
    DeviceIndexEnabledMap() = default;
    DeviceIndexEnabledMap(const QMap<DeviceIndex, DeviceIndexEnabled> &other)
        : QMap<DeviceIndex, DeviceIndexEnabled>(other)
    {}

    QSet<DeviceIndex> getEnabled() const
    {
        QSet<DeviceIndex> result;
        for (auto it = cbegin(); it != cend(); ++it)
            if (it.value().enabled)
                result.insert(it.key());
        return result;
    }
};

Q_DECLARE_METATYPE(DeviceIndex)
Q_DECLARE_METATYPE(DeviceIndexEnabled)
Q_DECLARE_METATYPE(DeviceIndexEnabledMap)
