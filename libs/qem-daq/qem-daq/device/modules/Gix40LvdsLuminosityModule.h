#pragma once
// Luminosity block of a 40-LVDS trigger logic unit: nch luminosity inputs with one shaper for all,
// an enable, an input state bit and a counter per input.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>
#include <lib-common/StatusBlocks.h>

#include <QMetaType>

#include <optional>

struct Gix40LvdsLuminosityBuildParams
{
    quint16 nch = 0;     // luminosity inputs
    quint32 version = 0; // firmware build of the block

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Gix40LvdsLuminosityBuildParams, nch),
                                 QEM_FIELD(Gix40LvdsLuminosityBuildParams, version));
    }
};
QEM_RECORD_EQUALITY(Gix40LvdsLuminosityBuildParams)

class Gix40LvdsLuminosityModule : public BaseDeviceModule<Gix40LvdsLuminosityModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NCH = 0x00,
        REG_VERSION = 0x01, // 2 words
        REG_SHAPER = 0x08,
        REG_EN_MASK = 0x0C,  // 4 words, bit c = input c
        REG_STATE = 0x10,    // 4 words, bit c = input c
        REG_COUNTERS = 0x20, // 2 words per input
    };
    static constexpr quint16 MAX_CH = 64;
    static constexpr quint16 REG_COUNT = REG_COUNTERS + 2 * MAX_CH;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Gix40LvdsLuminosity}; }

    bool init() override;

    // The input states and counters; empty when the read fails.
    std::optional<Gix40LvdsLuminosityStatus> readStatus() const;
    // Enables beyond the block's inputs are left out.
    bool writeConfig(quint16 shaper, const QVector<bool> &enables);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
    bool readModularStatus(ModularDeviceStatus *status) override;

    std::optional<Gix40LvdsLuminosityBuildParams> buildParams;
};

Q_DECLARE_METATYPE(Gix40LvdsLuminosityBuildParams)
