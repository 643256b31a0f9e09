#pragma once
// The counter program's configuration rules, as pure functions on the documents.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/device/modules/HovBuildParams.h>

// The longest plot slice time in us.
constexpr quint32 hovMaxSliceTime = 4294967;

// Limits every board's plot slice times to hovMaxSliceTime.
void limitHovSliceTimes(BaseDeviceAppConfig &config);

// Keeps the enabled board of the lowest index and removes the entries of the other enabled
// boards; disabled boards stay. False when there was at most one enabled board.
bool keepOneEnabledHovBoard(BaseDeviceAppConfig &config);

// Fits a board's histogram, input, threshold and count-enable settings to its firmware.
void fitHovConfigToBuildParams(ModularDeviceConfig &config, const HovBuildParams &params);

// Every histogram input of every board back to its own channel (histogram n reads channel n).
void resetHovHistChannels(BaseDeviceAppConfig &config);
