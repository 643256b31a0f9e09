#pragma once
// The LEMO multiplexer dialog's output list: the names of the board with the smallest index that
// reported its build parameters, as many as it counts, up to the first empty name.

#include <qem-daq/device/modules/AdcLemoMuxBuildParams.h>

#include <lib-common/DeviceIndex.h>

#include <QMap>
#include <QStringList>

// The output choices after the build parameters `params`: the first outCount names, cut at the
// first empty one (every item from there on goes, also those a longer list left behind).
QStringList lemoOutputNames(const AdcLemoMuxBuildParams &params);

// The build parameters the list follows: those of the smallest board index; empty when none.
AdcLemoMuxBuildParams lemoListSource(const QMap<DeviceIndex, AdcLemoMuxBuildParams> &buildParams);
