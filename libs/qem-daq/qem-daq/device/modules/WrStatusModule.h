#pragma once
// White Rabbit timing status of a board: link, mode, lock, the current TAI time and the four saved
// time codes, read into the status record with every status read.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/StatusBlocks.h>

#include <optional>

class WrStatusModule : public BaseDeviceModule<WrStatusModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_STATUS = 0x00,      // STATUS_*
        REG_MODE = 0x01,
        REG_TAI_SECONDS = 0x02, // 4 words
        REG_CYCLES = 0x06,      // 2 words, 8 ns cycles within the second
        REG_SAVED = 0x08,       // 4 codes of 4 words each
        REG_COUNT = 0x18,
    };
    static constexpr quint16 STATUS_LINK_UP = 0x0001;
    static constexpr quint16 STATUS_LOCKED = 0x0002;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::WrStatus}; }

    bool init() override;
    std::optional<WrStatus> readStatus() const;

    bool readModularStatus(ModularDeviceStatus *status) override;
};
