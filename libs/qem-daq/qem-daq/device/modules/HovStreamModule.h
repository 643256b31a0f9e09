#pragma once
// Data-stream block of a counter and histogram unit: stream switch, packet timeout, slice and the
// count-enable flags of the monitor inputs and of the histograms.

#include "BaseDeviceModule.h"
#include "HovBuildParams.h"
#include "HovSdbIds.h"

#include <lib-common/ConfigBlocks.h>

#include <optional>

class HovStreamModule : public BaseDeviceModule<HovStreamModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BUILD_HIST_CE_COUNT = 0x00,
        REG_ENABLED = 0x01,
        REG_PKT_TIMEOUT = 0x02,
        REG_SLICE = 0x03,         // 2 words, ns
        REG_CE_MONITOR_EN = 0x05, // 4 words: bit n = monitor input n
        REG_HIST_CE_EN = 0x09,    // 4 words: bit h = histogram h
    };
    static constexpr int MAX_FLAGS = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {HovSdbIds::HovStream}; }

    bool init() override;

    const std::optional<HovStreamBuildParams> &buildParams() const { return m_buildParams; }

    // Histograms past histCeEn's end get HovStreamConfig::HIST_CE_DEF.
    bool writeConfig(const HovStreamConfig &config);

private:
    std::optional<HovStreamBuildParams> m_buildParams;
};
