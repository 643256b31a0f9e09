#pragma once
// Control of the ADC data deserializers: their reset, held while the ADCs are set up.

#include "BaseDeviceModule.h"

#include <QMetaType>

#include <optional>

// The deserializers as the firmware was built: ADC chips, channels per chip (their product is the
// board's channel count), data lanes per channel and the delay taps of a lane.
struct DeserializersControlBuildParams
{
    quint8 adcChips = 0;
    quint8 chPerChip = 0;
    quint8 lanesPerCh = 0;
    quint8 delayTaps = 0;
};

inline bool operator==(const DeserializersControlBuildParams &a, const DeserializersControlBuildParams &b)
{
    return a.adcChips == b.adcChips && a.chPerChip == b.chPerChip && a.lanesPerCh == b.lanesPerCh
        && a.delayTaps == b.delayTaps;
}
inline bool operator!=(const DeserializersControlBuildParams &a, const DeserializersControlBuildParams &b)
{
    return !(a == b);
}

class DeserializersControlModule : public BaseDeviceModule<DeserializersControlModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_CTRL = 0x00, // bit 0: deserializers held in reset
        REG_STATUS = 0x01,
        REG_BP_ADC_CHIPS = 0x02,   // (read)
        REG_BP_CH_PER_CHIP = 0x03, // (read)
        REG_BP_LANES = 0x04,       // (read)
        REG_BP_DELAY_TAPS = 0x05,  // (read)
        REG_COUNT = 0x08,
    };
    static constexpr quint16 CTRL_RESET = 0x0001;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::DeserializersControl}; }

    // Reads the build parameters; they stay empty when the read fails.
    bool init() override;
    bool setDeserReset(bool reset);

    std::optional<DeserializersControlBuildParams> buildParams;
};

Q_DECLARE_METATYPE(DeserializersControlBuildParams)
