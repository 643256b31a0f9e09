#pragma once
// TTL input/output control block of a trigger logic unit: one 16-bit word per LEMO connector,
// routing the connector to one of the unit's TTL inputs or outputs. The unit also keeps the words
// it came up with (its start-up setting), which init() reads into startupConfig.

#include "BaseDeviceModule.h"
#include "ModularBlockModule.h"

#include <lib-common/GixTtlIoControlConfig.h>

#include <optional>

class GixTtlIoControlModule : public BaseDeviceModule<GixTtlIoControlModule>, public ModularBlockModule
{
public:
    // Word offsets from the block's base.
    enum Reg : quint16 {
        REG_NCONN = 0x00,   // number of LEMO connectors (read)
        REG_WORDS = 0x10,   // the connectors' words, in connector order
        REG_STARTUP = 0x30, // the start-up words (read)
        REG_COUNT = 0x50,
    };
    static constexpr quint16 MAX_CONNECTORS = REG_STARTUP - REG_WORDS;

    using BaseDeviceModule::BaseDeviceModule;

    static QList<QEM_SDB_ID> getSupportedSdbIds() { return {QemSdbIds::GixTtlIoControl}; }

    // Reads the connector count and the start-up words.
    bool init() override;

    std::optional<quint16> connectorCount() const { return m_nConn; }
    // The words the connectors hold now; empty when the read fails.
    std::optional<GixTtlIoControlConfig> readConfig() const;
    // Writes one word per connector; words beyond the unit's connectors have nowhere to go and are
    // left out (with a warning).
    bool writeConfig(const GixTtlIoControlConfig &config);

    bool writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full) override;

    // The unit's start-up setting, read by init(); empty before or when the read failed.
    std::optional<GixTtlIoControlConfig> startupConfig;

private:
    std::optional<GixTtlIoControlConfig> readWords(quint16 first) const;

    std::optional<quint16> m_nConn;
};
