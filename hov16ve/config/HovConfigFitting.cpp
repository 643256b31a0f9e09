/*
 * Adjusts configuration documents in place and keeps no state between calls. Slice times are
 * capped, the enabled boards are cut down to one, and a board's maps and lists are trimmed or
 * filled to the counts its build parameters give. Fitting leaves stored values within those counts
 * alone, apart from inputs that belong to newly added plots.
 */
#include "HovConfigFitting.h"

#include <algorithm>

namespace {

// erase() returns the iterator after the removed entry, so the loop never steps on from an erased
// node. With first = 4, keys 0 to 3 stay and 4 and above go.
template <class Map>
void removeFrom(Map &map, int first)
{
    for (auto it = map.begin(); it != map.end();)
        it = it.key() >= first ? map.erase(it) : std::next(it);
}

} // namespace

void limitHovSliceTimes(BaseDeviceAppConfig &config)
{
    for (ModularDeviceConfig &board : config.deviceConfigs)
        for (HovHistPlotConfig &plot : board.hovCoreConfig.hist.plotConfigs)
            if (plot.sliceTime > hovMaxSliceTime)
                plot.sliceTime = hovMaxSliceTime;
}

bool keepOneEnabledHovBoard(BaseDeviceAppConfig &config, QList<DeviceIndex> *disabled)
{
    QList<DeviceIndex> enabled = config.getDeviceIndexEnabledMap().getEnabled().values();
    if (enabled.size() < 2)
        return false;
    // The lowest index stays, so one stored configuration always keeps the same board.
    std::sort(enabled.begin(), enabled.end());
    // Starts at 1 because entry 0 of the sorted list is the board that stays enabled.
    for (int i = 1; i < enabled.size(); ++i) {
        config.deviceConfigs[enabled.at(i)].enabled = false;
        if (disabled)
            disabled->append(enabled.at(i));
    }
    return true;
}

void fitHovConfigToBuildParams(ModularDeviceConfig &config, const HovBuildParams &params)
{
    HovCoreConfig &core = config.hovCoreConfig;
    // Each group of parameters is optional; one that is absent leaves its settings untouched.
    if (params.input) {
        const int nCh = params.input->nCh;
        const int nHist = params.input->nHist;
        removeFrom(core.hist.plotConfigs, nHist);
        removeFrom(core.inputs, nHist);
        removeFrom(core.thresholds, nCh);
        // Fills from the entry count: the numbers run 0, 1, 2, ... as the program makes them.
        if (core.hist.plotConfigs.size() < nHist) {
            // With 2 stored plots and nHist = 4, i takes 2 and 3. The input of the same number is
            // written along with the plot, replacing one already stored there.
            for (int i = core.hist.plotConfigs.size(); i < nHist; ++i) {
                if (params.histMaps && params.histMaps->second.contains(i))
                    core.hist.plotConfigs[i] = params.histMaps->second.value(i);
                else
                    core.hist.plotConfigs[i] = HovHistPlotConfig();
                HovInputChConfig input;
                input.inverted = 0;
                input.ch = quint16(i);
                input.ceLut = 0xFFFF;
                input.gateLut = 0xFFFF;
                core.inputs[i] = input;
            }
        }
        if (params.histMaps) {
            const QMap<int, HovHistLogConfig> &logDefaults = params.histMaps->first;
            // Only missing keys are inserted, so a stored log setting wins over the firmware's
            // default.
            for (auto it = logDefaults.cbegin(); it != logDefaults.cend(); ++it)
                if (!core.hist.logConfigs.contains(it.key()))
                    core.hist.logConfigs.insert(it.key(), it.value());
        }
        for (int i = core.thresholds.size(); i < nCh; ++i)
            core.thresholds[i] = 0;
        core.stream.ceMonitorEn.resize(params.input->nCe);
    }
    // This list only grows: entries beyond histCeCount are kept.
    if (params.stream)
        while (core.stream.histCeEn.size() < int(params.stream->histCeCount))
            core.stream.histCeEn.append(HovStreamConfig::HIST_CE_DEF);
}

void resetHovHistChannels(BaseDeviceAppConfig &config)
{
    for (ModularDeviceConfig &board : config.deviceConfigs)
        for (auto it = board.hovCoreConfig.inputs.begin(); it != board.hovCoreConfig.inputs.end(); ++it)
            it.value().ch = quint16(it.key());
}
