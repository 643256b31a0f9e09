#pragma once
// Control of the ADC data deserializers: their reset, held while the ADCs are set up.

#include "BaseDeviceModule.h"

class DeserializersControlModule : public BaseDeviceModule<DeserializersControlModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_CTRL = 0x00, // bit 0: deserializers held in reset
        REG_STATUS = 0x01,
        REG_COUNT = 0x08,
    };
    static constexpr quint16 CTRL_RESET = 0x0001;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::DeserializersControl}; }

    bool init() override;
    bool setDeserReset(bool reset);
};
