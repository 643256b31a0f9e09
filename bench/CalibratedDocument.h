#pragma once
// What the configuration benchmarks share: a document of a large setup, whose boards each carry a
// 64-channel calibration result (the median of a run's timings is in BenchFigures.h).

#include "BenchFigures.h"

#include <lib-common/BaseDeviceAppConfig.h>

namespace bench {

constexpr int calibratedChannels = 64;

// Built afresh on every call, so that two documents share no data, as a document read from the
// store or sent by a peer.
inline BaseDeviceAppConfig calibratedDocument(int boards)
{
    BaseDeviceAppConfig doc;
    for (int b = 0; b < boards; ++b) {
        const DeviceIndex index(0xD3, 0x10000 + b);
        ModularDeviceConfig &entry = doc.findDevice(index);
        entry.enabled = true;
        CalResult &cal = entry.calResult;
        cal.index = index;
        cal.nCh = calibratedChannels;
        cal.temps.insert(QStringLiteral("fpga"), 40.0 + b);
        for (int ch = 0; ch < calibratedChannels; ++ch) {
            BaselineStats s;
            s.auxCount = 1000;
            s.mean = 100.0 + ch + b * 0.01;
            s.rms = 1.25;
            cal.baseline.insert(ch, s);
            s.mean *= 4;
            cal.baselineX4.insert(ch, s);
            cal.thrOffsets.insert(ch, 0.5 * ch);
        }
        entry.adcBaselineOffsets = QVector<short>(calibratedChannels, short(-100 - b));
    }
    return doc;
}

} // namespace bench
