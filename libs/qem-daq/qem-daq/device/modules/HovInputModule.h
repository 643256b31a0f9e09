#pragma once
// Input block of a counter and histogram unit: build parameters, per-histogram input settings,
// input and count-enable states, and the comparator state sampler used by the threshold search.

#include "BaseDeviceModule.h"
#include "HovBuildParams.h"
#include "HovSdbIds.h"
#include "HovStatusBlocks.h"

#include <lib-common/ConfigBlocks.h>

#include <QMap>
#include <QVector>

#include <optional>

class HovInputModule : public BaseDeviceModule<HovInputModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BUILD_NCH = 0x00,
        REG_BUILD_NHIST = 0x01,
        REG_BUILD_NCE = 0x02,
        REG_STATUS = 0x04, // 2 words
        REG_FLAGS = 0x06,
        REG_CH_STATES = 0x07,
        REG_CMP_STATE = 0x08, // each read samples the comparators: bit n = channel n
        REG_CE_INPUTS = 0x10, // one word per count-enable input
        REG_INPUT_CFG = 0x40, // one record per histogram: inverted, ch, ceLut, gateLut
    };
    static constexpr quint16 INPUT_CFG_WORDS = 4;
    static constexpr int MAX_CE_INPUTS = 0x30;
    static constexpr int MAX_HISTS = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {HovSdbIds::HovInput}; }

    bool init() override;

    const std::optional<HovInputBuildParams> &buildParams() const { return m_buildParams; }

    // Writes the entries of the histograms the block has; others have no registers and are skipped.
    bool writeConfig(const QMap<int, HovInputChConfig> &inputs);
    bool readStatus(HovInputStatus *status) const;
    // count samples of the comparator states; empty when a read fails.
    QVector<quint64> readCmpState(int count) const;

private:
    std::optional<HovInputBuildParams> m_buildParams;
};
