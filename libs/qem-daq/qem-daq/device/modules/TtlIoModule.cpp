/*
 * Reads and writes the TTL register images as a list whose length is bounded by the count that
 * init() takes from the board. Until init() has succeeded there is no count, and both directions
 * refuse.
 */
#include "TtlIoModule.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool TtlIoModule::init()
{
    // Dropping the old count first keeps readConfig and writeConfig disabled if this attempt
    // fails.
    m_nRegs.reset();
    if (!init_impl())
        return false;
    quint16 n = 0;
    if (!regRead16(REG_NREGS, &n))
        return false;
    // The image window holds 0x20 - 0x10 = 16 registers, so a larger reported count is cut to 16.
    m_nRegs = qMin(n, MAX_REGS);
    return true;
}

std::optional<TtlIoConfig> TtlIoModule::readConfig() const
{
    if (!m_nRegs)
        return std::nullopt;
    QVector<quint16> words(*m_nRegs);
    tarnu::RegOpVector ops;
    for (int i = 0; i < words.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_REGS + i), 0, &words[i]));
    // A block with zero registers is not an error: the batch is skipped and an empty configuration
    // is returned.
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return std::nullopt;
    TtlIoConfig config;
    for (quint16 word : qAsConst(words))
        config.regs.append(reg_ttl_io_t{word});
    return config;
}

bool TtlIoModule::writeConfig(const TtlIoConfig &config)
{
    if (!m_nRegs)
        return false;
    if (config.regs.size() > *m_nRegs) {
        qWarning("TtlIo: %d register images for a block of %d", int(config.regs.size()), int(*m_nRegs));
        return false;
    }
    tarnu::RegOpVector ops;
    // A shorter list writes just the first registers and leaves the others as they are; an empty
    // list succeeds without touching the board.
    for (int i = 0; i < config.regs.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_REGS + i), config.regs[i].value));
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool TtlIoModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.ttlIoConfig == cache.ttlIoConfig)
        return true;
    return writeConfig(config.ttlIoConfig);
}
