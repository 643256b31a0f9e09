/*
 * Reads and writes one routing word per connector of a TTL input/output block. init() finds the
 * connector count and then keeps a copy of the start-up words; both that copy and the current
 * words are read through readWords(), which differs only in the first register it is given. Writes
 * go to the current words alone, and only when the configuration changed or a full write is
 * requested.
 */
#include "GixTtlIoControlModule.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

namespace {

// The start-up setting travels in the board's signal, also queued.
[[maybe_unused]] const int registeredTypes = [] {
    qRegisterMetaType<GixTtlIoControlConfig>("GixTtlIoControlConfig");
    return 1;
}();

} // namespace

bool GixTtlIoControlModule::init()
{
    m_nConn.reset();
    startupConfig.reset();
    if (!init_impl())
        return false;
    quint16 n = 0;
    if (!regRead16(REG_NCONN, &n))
        return false;
    // The count must be set before readWords(), which returns empty without it. The limit is 0x30
    // - 0x10 = 32, so the current words cannot run into the start-up words.
    m_nConn = qMin(n, MAX_CONNECTORS);
    startupConfig = readWords(REG_STARTUP);
    return startupConfig.has_value();
}

std::optional<GixTtlIoControlConfig> GixTtlIoControlModule::readWords(quint16 first) const
{
    if (!m_nConn)
        return std::nullopt;
    QVector<quint16> words(*m_nConn);
    tarnu::RegOpVector ops;
    for (int i = 0; i < words.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(first + i), 0, &words[i]));
    // With zero connectors there is nothing to execute, and the result is an empty configuration
    // instead of a failure.
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return std::nullopt;
    GixTtlIoControlConfig config;
    for (quint16 word : qAsConst(words))
        config.append(reg_gix_ttl_io_t{word});
    return config;
}

std::optional<GixTtlIoControlConfig> GixTtlIoControlModule::readConfig() const
{
    return readWords(REG_WORDS);
}

bool GixTtlIoControlModule::writeConfig(const GixTtlIoControlConfig &config)
{
    if (!m_nConn)
        return false;
    if (config.size() > *m_nConn)
        qWarning().noquote() << QStringLiteral("GixTtlIoControl: %1 words for %2 connectors, the last %3 left out")
                                    .arg(config.size())
                                    .arg(*m_nConn)
                                    .arg(config.size() - *m_nConn);
    tarnu::RegOpVector ops;
    // The shorter of the two lengths decides. Ten words for eight connectors write 0x10 to 0x17
    // and drop two; three words leave the remaining connectors as they are.
    for (int i = 0; i < qMin(int(config.size()), int(*m_nConn)); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_WORDS + i), config.at(i).value));
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool GixTtlIoControlModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache,
                                               bool full)
{
    if (!full && config.gixTtlIoConfig == cache.gixTtlIoConfig)
        return true;
    return writeConfig(config.gixTtlIoConfig);
}
