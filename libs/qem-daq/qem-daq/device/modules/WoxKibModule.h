#pragma once
// Trigger logic block of a Wox trigger/readout controller: its build parameters (input channels and
// physical-trigger inputs), the calorimeter logic and thresholds, the output logic, the 256-entry
// physical-trigger look-up table and the per-channel input shapers and delays.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>
#include <lib-common/TriggerBlocks.h>

#include <QMetaType>

#include <optional>

struct WoxKibBuildParams
{
    quint16 nch = 0;      // input channels
    quint16 nPhyTrig = 0; // physical-trigger inputs

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(WoxKibBuildParams, nch), QEM_FIELD(WoxKibBuildParams, nPhyTrig));
    }
};
QEM_RECORD_EQUALITY(WoxKibBuildParams)

class WoxKibModule : public BaseDeviceModule<WoxKibModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,
        REG_BP_NPHYTRIG = 0x01,
        REG_EAST_LOGIC = 0x02,
        REG_EAST_THR = 0x03,
        REG_WEST_LOGIC = 0x04,
        REG_WEST_THR = 0x05,
        REG_OUT_LOGIC = 0x06,
        REG_PHY_TRIG_LUT = 0x10, // 16 words, entry p in bit p % 16 of word p / 16
        REG_IN_SHAPER = 0x20,    // one word per input channel
        REG_IN_DELAY = 0x60,     // one word per input channel
        REG_COUNT = 0xA0,
    };
    static constexpr int MAX_CH = REG_IN_DELAY - REG_IN_SHAPER;
    static constexpr int LUT_WORDS = REG_IN_SHAPER - REG_PHY_TRIG_LUT;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::WoxKib}; }

    bool init() override;

    // Writes the whole block: table words the configuration lacks are written 0; shapers and delays
    // go to the channels the board has, as many as the configuration holds.
    bool writeConfig(const WoxKibConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<WoxKibBuildParams> buildParams;
};

Q_DECLARE_METATYPE(WoxKibBuildParams)
