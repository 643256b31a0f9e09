#pragma once
// The rules of the time-and-charge digitizer board that are plain arithmetic: build-parameter
// checks, the usable sample count, the drained trigger queue, and how calibration results become
// register values.

#include <qem-daq/device/modules/WaveRecModule.h>

#include <lib-common/ConfigBlocks.h>

#include <optional>

namespace OvikBoardRules {

// Present, nCh > 0, adcBits in 8..16, lanes and chips not 0, clock and buffer > 0.
bool isValidAdcBuildParams(const std::optional<AdcBuildParams> &params);
// Samples a readout can use: ((buffer - 2) / 3) * 3, integer division toward zero.
int maxSampleCount(const AdcBuildParams &params);
// No trigger pending: the low 4 bits of the trigger-queue word are 0.
bool isTrigQueueDrained(quint16 trigQueueWord);
// The threshold DAC code for a threshold and its calibrated offset (both mV), clamped to 0..4095.
int thresholdDacCode(double thresholdMv, double offsetMv);
// The baseline-correction word of a measured mean: the mean negated, truncated toward zero, as 16 bits.
quint16 baselineOffsetWord(double mean);
// Bit ch set for every channel 0..nCh-1 that may trigger (trigEn entry, else DEF_TRIG_EN); 16 bits.
quint64 channelTrigEnMask(const OvikCoreConfig &config, int nCh);

} // namespace OvikBoardRules
