#pragma once
// TTL input/output block of a Wox trigger/readout controller: one 16-bit word per TTL channel. The
// board keeps the words it holds at power-up in a read-only image of their own, so the start-up
// setting can be read at every connection, whatever was written since.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocks.h>
#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>

#include <QMetaType>

#include <optional>

struct Ek24TtlIoBuildParams
{
    quint16 nch = 0; // TTL words of the block
    quint16 auxWord1 = 0;
    quint16 auxWord2 = 0;

    static constexpr auto fieldList()
    {
        return qem::fields::list(QEM_FIELD(Ek24TtlIoBuildParams, nch), QEM_FIELD(Ek24TtlIoBuildParams, auxWord1),
                                 QEM_FIELD(Ek24TtlIoBuildParams, auxWord2));
    }
};
QEM_RECORD_EQUALITY(Ek24TtlIoBuildParams)

class Ek24TtlIoModule : public BaseDeviceModule<Ek24TtlIoModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,
        REG_BP_AUX1 = 0x01,
        REG_BP_AUX2 = 0x02,
        REG_STARTUP = 0x10, // the power-up words (read only)
        REG_WORDS = 0x30,   // the words in use
        REG_COUNT = 0x50,
    };
    static constexpr int MAX_CH = REG_WORDS - REG_STARTUP;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::Ek24TtlIo}; }

    // Reads the build parameters, then the start-up words.
    bool init() override;

    // The words the board uses now; empty when the read fails.
    std::optional<Ek24TtlIoConfig> readConfig() const;
    // Writes the words in order; refuses (nothing written) more words than the block has.
    bool writeConfig(const Ek24TtlIoConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    std::optional<Ek24TtlIoConfig> startupConfig;
    std::optional<Ek24TtlIoBuildParams> buildParams;

private:
    int channelCount() const { return buildParams ? qMin<int>(buildParams->nch, MAX_CH) : 0; }
    std::optional<Ek24TtlIoConfig> readWords(quint16 first) const;
};

Q_DECLARE_METATYPE(Ek24TtlIoBuildParams)
