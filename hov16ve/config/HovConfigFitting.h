#pragma once
// The counter program's configuration rules, as pure functions on the documents.

#include <lib-common/BaseDeviceAppConfig.h>
#include <qem-daq/device/modules/HovBuildParams.h>

// The longest plot slice time in us.
constexpr quint32 hovMaxSliceTime = 4294967;

// Limits every board's plot slice times to hovMaxSliceTime.
void limitHovSliceTimes(BaseDeviceAppConfig &config);

// Keeps the enabled board of the lowest index and disables the other enabled boards (their entries
// stay, so the board list shows them switched off and discovery does not enable them again). False
// when there was at most one enabled board; `disabled` receives the boards switched off.
bool keepOneEnabledHovBoard(BaseDeviceAppConfig &config, QList<DeviceIndex> *disabled = nullptr);

// Fits a board's histogram, input, threshold and count-enable settings to its firmware.
void fitHovConfigToBuildParams(ModularDeviceConfig &config, const HovBuildParams &params);

// Every histogram input of every board back to its own channel (histogram n reads channel n).
void resetHovHistChannels(BaseDeviceAppConfig &config);
