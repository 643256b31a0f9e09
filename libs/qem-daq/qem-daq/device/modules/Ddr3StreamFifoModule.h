#pragma once
// DDR3 stream FIFO of a counter and histogram unit: its status word, fill and overflows.

#include "BaseDeviceModule.h"
#include "HovSdbIds.h"
#include "HovStatusBlocks.h"

class Ddr3StreamFifoModule : public BaseDeviceModule<Ddr3StreamFifoModule>
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_STATUS = 0x00,
        REG_USED = 0x01,      // 2 words
        REG_MAX_USED = 0x03,  // 2 words
        REG_OVERFLOWS = 0x05, // 2 words
    };

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {HovSdbIds::Ddr3StreamFifo}; }

    bool init() override;

    bool readStatus(Ddr3StreamFifoStatus *status) const;
};
