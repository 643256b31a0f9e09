#pragma once
// Histogram block of a counter and histogram unit: memory map, per-histogram log and plot settings,
// the firmware's default settings and the per-histogram channel status (slices written).

#include "BaseDeviceModule.h"
#include "HovBuildParams.h"
#include "HovSdbIds.h"
#include "HovStatusBlocks.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class HovHistModule : public BaseDeviceModule<HovHistModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_MEM_MAP = 0x00,
        REG_NHIST = 0x01,
        REG_LOG_BASE = 0x02, // 2 words
        REG_LOG_SIZE_LOG2 = 0x04,
        REG_PLOT_BASE = 0x05, // 2 words
        REG_PLOT_SIZE_LOG2 = 0x07,
        REG_DEFAULTS_PRESENT = 0x08, // 1: the firmware holds default settings
        REG_CONFIG = 0x010,          // one record per histogram: log type, plot enabled, slice time (2 words, us)
        REG_DEFAULTS = 0x110,        // the firmware's default settings, records as at REG_CONFIG
        REG_STATUS = 0x210,          // one record per histogram: state (2 words), slices written (2 words)
    };
    static constexpr quint16 RECORD_WORDS = 4;
    static constexpr int MAX_HISTS = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {HovSdbIds::HovHist}; }

    bool init() override;

    const std::optional<HovHistBuildParams> &buildParams() const { return m_buildParams; }
    const std::optional<HovHistMaps> &histMaps() const { return m_histMaps; }

    // The number of histograms the status read covers; without it the block's own count.
    void setHistCount(std::optional<quint16> count) { m_histCount = count; }
    std::optional<quint16> histCount() const { return m_histCount; }

    // Writes the settings of the histograms the block has; others have no registers and are skipped.
    bool writeConfig(const HovHistConfig &config);
    bool readStatus(HovHistStatus *status) const;
    std::optional<HovHistStatus> readStatus() const;

private:
    int statusCount() const;

    std::optional<HovHistBuildParams> m_buildParams;
    std::optional<HovHistMaps> m_histMaps;
    std::optional<quint16> m_histCount;
};
