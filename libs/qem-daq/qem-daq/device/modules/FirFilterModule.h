#pragma once
// Digital shaper (FIR filter) of a digitizer: on/off, a setting value and the coefficients, within
// the coefficient count and width the firmware was built with.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>

#include <QMetaType>

#include <optional>

struct FirFilterBuildParams
{
    quint16 maxCoefficients = 0;
    quint16 coefficientBits = 0;
};

inline bool operator==(const FirFilterBuildParams &a, const FirFilterBuildParams &b)
{
    return a.maxCoefficients == b.maxCoefficients && a.coefficientBits == b.coefficientBits;
}

class FirFilterModule : public BaseDeviceModule<FirFilterModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BP_MAX_COEFFICIENTS = 0x00, // (read)
        REG_BP_COEFFICIENT_BITS = 0x01, // (read)
        REG_CTRL = 0x02,                // bit 0: filter on
        REG_AUX_VALUE = 0x03,           // 2 words
        REG_NCOEFFICIENTS = 0x05,
        REG_COEFFICIENTS = 0x10,
        REG_COUNT = 0x50,
    };
    static constexpr quint16 MAX_COEFFICIENTS = REG_COUNT - REG_COEFFICIENTS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::FirFilter}; }

    bool init() override;

    // Refuses (nothing written) more coefficients than the build allows, or a coefficient wider
    // than its bits.
    bool writeConfig(const FirFilterConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<FirFilterBuildParams> buildParams;
};

Q_DECLARE_METATYPE(FirFilterBuildParams)
