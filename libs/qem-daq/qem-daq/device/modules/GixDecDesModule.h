#pragma once
// Link decoder/deserializer block (DecDes): its build parameters, one record per link channel with
// its state bits, bit slip, input delay and receive code-error counter, read into the board status,
// and the channels' reset bits (ModularDeviceConfig.gixDecDesReset).

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/ConfigBlocksEquality.h>
#include <lib-common/FieldList.h>
#include <lib-common/StatusBlocks.h>

#include <QMetaType>

#include <optional>

struct GixDecDesBuildParams
{
    quint16 nch = 0;          // link channels
    quint16 dataBits = 0;     // bits per deserialized word
    quint16 iDelayTaps = 0;   // steps of the input delay
    quint16 bitSlips = 0;     // bit-slip positions
    quint16 versionMajor = 0; // firmware build of the block
    quint16 versionMinor = 0;

    static constexpr auto fieldList()
    {
        using P = GixDecDesBuildParams;
        return qem::fields::list(QEM_FIELD(P, nch), QEM_FIELD(P, dataBits), QEM_FIELD(P, iDelayTaps),
                                 QEM_FIELD(P, bitSlips), QEM_FIELD(P, versionMajor), QEM_FIELD(P, versionMinor));
    }
};
QEM_RECORD_EQUALITY(GixDecDesBuildParams)

class GixDecDesModule : public BaseDeviceModule<GixDecDesModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base; 0x00 to 0x05 are the block's build parameters.
    enum Reg : quint16 {
        REG_BP_NCH = 0x00,
        REG_BP_WORDS = 6,     // the six words of GixDecDesBuildParams, from REG_BP_NCH
        REG_RESET_MASK = 0x08, // 4 words: bit ch resets channel ch
        REG_CHANNELS = 0x10, // CH_WORDS per channel
    };
    // Word offsets inside a channel's record.
    enum ChWord : quint16 {
        CH_STATUS = 0,
        CH_BIT_SLIP = 1,
        CH_IDELAY = 2,
        CH_RX_CODE_ERR_CNT = 4, // 2 words, low first
        CH_WORDS = 8,
    };
    static constexpr int MAX_CH = 64;
    static constexpr quint16 REG_COUNT = REG_CHANNELS + MAX_CH * CH_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::GixDecDes}; }

    bool init() override;

    // The link channels of the block; empty before a successful init.
    std::optional<quint16> channelCount() const { return m_nch; }
    // Every channel's record in one batch; empty when the read fails.
    std::optional<GixDecDesStatus> readStatus() const;

    // The reset bits of the channels the block has.
    bool writeResets(const QVector<bool> &resets);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;
    bool readModularStatus(ModularDeviceStatus *status) override;

    std::optional<GixDecDesBuildParams> buildParams;

private:
    std::optional<quint16> m_nch;
};

Q_DECLARE_METATYPE(GixDecDesBuildParams)
