#pragma once
// TOF trigger block of a 40-LVDS trigger logic unit: nMod trigger modules, each with a shaper and
// nChEn channel enables; enable c serves the module's inputs c and c + nChEn (the two ends of one
// counter), so a module reports an input state bit and a counter for 2 * nChEn inputs. The block's
// control word holds the run enable and the TOF TTL logic (AND or OR of the modules).

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>
#include <lib-common/StatusBlocks.h>
#include <lib-common/TriggerBlocks.h>

#include <QMetaType>

#include <optional>

struct Gix40LvdsTofTriggerBuildParams
{
    quint16 nMod = 0;         // trigger modules
    quint32 version = 0;      // firmware build of the block
    quint16 nChConnected = 0; // enables per module wired to inputs (on by default)
    quint16 nChEn = 0;        // enables per module

    static constexpr auto fieldList()
    {
        using P = Gix40LvdsTofTriggerBuildParams;
        return qem::fields::list(QEM_FIELD(P, nMod), QEM_FIELD(P, version), QEM_FIELD(P, nChConnected),
                                 QEM_FIELD(P, nChEn));
    }
};
QEM_RECORD_EQUALITY(Gix40LvdsTofTriggerBuildParams)

class Gix40LvdsTofTriggerModule : public BaseDeviceModule<Gix40LvdsTofTriggerModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NMOD = 0x00,
        REG_VERSION = 0x01, // 2 words
        REG_NCH_CONNECTED = 0x03,
        REG_NCH_EN = 0x04,
        REG_CTRL = 0x08,
        REG_MODULES = 0x40, // one record of MODULE_WORDS per module
    };
    // Offsets inside a module record.
    enum ModuleReg : quint16 {
        MOD_SHAPER = 0x00,
        MOD_EN_MASK = 0x01,  // 2 words, bit c = enable c
        MOD_STATE = 0x04,    // 4 words, bit r = input r
        MOD_COUNTERS = 0x10, // 2 words per input
    };
    static constexpr quint16 CTRL_RUN = 0x0001;
    static constexpr quint16 CTRL_LOGIC_OR = 0x0002;
    static constexpr quint16 MODULE_WORDS = 0x100;
    static constexpr quint16 MAX_MODULES = 16;
    static constexpr quint16 MAX_CH_EN = 32;
    static constexpr quint16 REG_COUNT = REG_MODULES + MAX_MODULES * MODULE_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Gix40LvdsTofTrigger}; }
    static quint16 moduleBase(int module) { return quint16(REG_MODULES + module * MODULE_WORDS); }

    bool init() override;

    // The state and counters of every module; empty when a read fails.
    std::optional<Gix40LvdsTofTriggerStatus> readStatus() const;
    // The control word (run, logic) and every module's shaper and enables; modules and enables the
    // block lacks are left out.
    bool writeConfig(const QVector<Gix40LvdsTofTriggerModConfig> &modules, bool logicOr, bool run);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
    bool readModularStatus(ModularDeviceStatus *status) override;

    std::optional<Gix40LvdsTofTriggerBuildParams> buildParams;
};

Q_DECLARE_METATYPE(Gix40LvdsTofTriggerBuildParams)
