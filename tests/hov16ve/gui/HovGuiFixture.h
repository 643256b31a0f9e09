#pragma once
// Configurations for the window tests: counter boards with a given number of histograms, and a way
// to take a subscriber off the configuration dispatcher so a test sees its own edits only.

#include "config/HovConfigDispatcher.h"

#include <lib-common/BaseDeviceAppConfig.h>

#include <QObject>

namespace hovgui {

constexpr DeviceId Kind = 0xD8;

inline DeviceIndex board(quint64 serial)
{
    return DeviceIndex{Kind, serial};
}

// A board with `hists` plot and log histograms (ids 0..hists-1), as many inputs and thresholds.
inline ModularDeviceConfig boardConfig(quint64 serial, int hists, bool enabled = true, int inputs = -1,
                                       int thresholds = -1)
{
    ModularDeviceConfig cfg;
    cfg.index = board(serial);
    cfg.enabled = enabled;
    HovCoreConfig &core = cfg.hovCoreConfig;
    for (int h = 0; h < hists; ++h) {
        core.hist.plotConfigs.insert(h, HovHistPlotConfig{});
        core.hist.logConfigs.insert(h, HovHistLogConfig{});
    }
    for (int h = 0; h < (inputs < 0 ? hists : inputs); ++h) {
        HovInputChConfig input;
        input.ch = quint16(h);
        core.inputs.insert(h, input);
    }
    for (int h = 0; h < (thresholds < 0 ? hists : thresholds); ++h)
        core.thresholds.insert(h, 0);
    return cfg;
}

inline BaseDeviceAppConfig appConfig(const QList<ModularDeviceConfig> &boards)
{
    BaseDeviceAppConfig config;
    for (const ModularDeviceConfig &b : boards)
        config.deviceConfigs.insert(b.index, b);
    return config;
}

// Both directions of the configuration subscription taken away.
inline void detachFromDispatcher(QObject *subscriber)
{
    QObject::disconnect(subscriber, nullptr, HovConfigDispatcher::instance(), nullptr);
    QObject::disconnect(HovConfigDispatcher::instance(), nullptr, subscriber, nullptr);
}

} // namespace hovgui
