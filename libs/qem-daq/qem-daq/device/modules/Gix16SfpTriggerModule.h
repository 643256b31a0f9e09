#pragma once
// SFP trigger block: its channel count, the per-channel TOF and luminosity enables and the TOF sum
// threshold. Found on the 16-SFP trigger logic units and on the Wox trigger/readout controllers.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMetaType>
#include <QVector>

#include <optional>

struct Gix16SfpTriggerBuildParams
{
    quint16 nch = 0; // SFP trigger channels

    static constexpr auto fieldList() { return qem::fields::list(QEM_FIELD(Gix16SfpTriggerBuildParams, nch)); }
};
QEM_RECORD_EQUALITY(Gix16SfpTriggerBuildParams)

class Gix16SfpTriggerModule : public BaseDeviceModule<Gix16SfpTriggerModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,
        REG_TOF_SUM_THR = 0x01,
        REG_TOF_EN = 0x02, // 4 words, bit i for channel i, low word first
        REG_LUM_EN = 0x06, // 4 words, as REG_TOF_EN
        REG_COUNT = 0x10,
    };
    static constexpr int MAX_CH = 64;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Gix16SfpTrigger}; }

    bool init() override;

    // Enables beyond the board's channels are not written.
    bool writeConfig(const QVector<bool> &tofEn, const QVector<bool> &lumEn, quint16 tofSumThr);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<Gix16SfpTriggerBuildParams> buildParams;

    // Bit i set when element i is true, for the first `channels` elements.
    static quint64 enableMask(const QVector<bool> &enables, int channels);
};

Q_DECLARE_METATYPE(Gix16SfpTriggerBuildParams)
