#pragma once
// The calibration record of a program: the last calibration result of each board.

#include <lib-common/CalResult.h>
#include <lib-common/DeviceIndex.h>
#include <lib-common/FieldList.h>
#include <lib-common/ValueEquality.h>

#include <QMap>
#include <QMetaType>

#include <optional>

struct CalConfig
{
    // Which value of a board channel is meant; a calibration table shows type t in column t + 1.
    enum Type {
        Baseline = 0,        // baseline mean at gain x1
        BaselineRms = 1,     // baseline RMS at gain x1
        BaselineX4 = 2,      // baseline mean at gain x4
        BaselineX4Rms = 3,   // baseline RMS at gain x4
        AnalogThreshold = 4, // threshold offset in mV
    };

    QMap<DeviceIndex, CalResult> results;

    // The value of `type` for channel `ch` of board `index`; empty when the record has none.
    std::optional<double> getValue(Type type, const DeviceIndex &index, int ch) const;

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(CalConfig, results)); }
};

inline bool operator==(const CalConfig &a, const CalConfig &b)
{
    return qem::fieldsEqual(a, b);
}
inline bool operator!=(const CalConfig &a, const CalConfig &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(CalConfig)
