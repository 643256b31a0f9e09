#pragma once
// The configuration widget's rules, apart from its controls: the latency and readout-window limits
// from the enabled boards' ADC build parameters, and when the run-logic and digital-shaper groups
// show.

#include <lib-common/BaseDeviceAppConfig.h>
#include <lib-common/ModularDeviceStatus.h>
#include <qem-daq/device/modules/WaveRecModule.h>

#include <QMap>

struct ReadoutWindowLimits
{
    static constexpr int latencyMinimum = -511;
    static constexpr int sizeMinimum = 4;

    // Some enabled board reported its build parameters: the boxes may be edited.
    bool enabled = false;
    int latencyMaximum = 0;
    int sizeMaximum = 0;
};

// The smallest maxima over the enabled boards that reported build parameters; without any, the
// common configuration's current latency and window size (so they cannot grow).
ReadoutWindowLimits readoutWindowLimits(const BaseDeviceAppConfig &config,
                                        const QMap<DeviceIndex, AdcBuildParams> &buildParams);

// The common configuration's latency as the signed value the boards take.
int commonLatency(const BaseDeviceAppConfig &config);

// Shown when the operator asked for it or a limit is enabled with a value other than 0.
bool runLogicGroupVisible(const RunLogicConfig &runLogic, bool showRunLogic);

// Shown when an enabled board's kept status carries the digital shaper's block.
bool firFilterGroupVisible(const BaseDeviceAppConfig &config, const QMap<DeviceIndex, ModularDeviceStatus> &statuses);
