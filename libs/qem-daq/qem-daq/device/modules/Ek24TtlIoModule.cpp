/*
 * Reads and writes one word per TTL channel in two register areas, the power-up image and the
 * words in use. init() reads the build parameters first, because the channel count limits the
 * later reads and writes. readWords() serves both areas, told apart by the start offset.
 */
#include "Ek24TtlIoModule.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool Ek24TtlIoModule::init()
{
    startupConfig.reset();
    buildParams.reset();
    if (!init_impl())
        return false;
    Ek24TtlIoBuildParams params;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BP_NCH, 0, &params.nch),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_AUX1, 0, &params.auxWord1),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_AUX2, 0, &params.auxWord2)};
    if (!regOpExecRebased(ops))
        return false;
    // Set before readWords(), which takes its length from channelCount(); without it that would be
    // 0 and no word would be read.
    buildParams = params;
    startupConfig = readWords(REG_STARTUP);
    return startupConfig.has_value();
}

std::optional<Ek24TtlIoConfig> Ek24TtlIoModule::readWords(quint16 first) const
{
    QVector<quint16> words(channelCount());
    tarnu::RegOpVector ops;
    // The vector already has its full size, so the addresses given to the reads stay valid. With
    // 24 channels the power-up words come from 0x10 to 0x27.
    for (int i = 0; i < words.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(first + i), 0, &words[i]));
    if (!ops.isEmpty() && !regOpExecRebased(ops))
        return std::nullopt;
    Ek24TtlIoConfig config;
    for (quint16 word : qAsConst(words))
        config.append(reg_ek24_ttl_io_t{word});
    return config;
}

std::optional<Ek24TtlIoConfig> Ek24TtlIoModule::readConfig() const
{
    // Without this test an uninitialized block would yield an empty configuration that looks like
    // a successful read.
    if (!buildParams)
        return std::nullopt;
    return readWords(REG_WORDS);
}

bool Ek24TtlIoModule::writeConfig(const Ek24TtlIoConfig &config)
{
    if (!buildParams)
        return false;
    if (config.size() > channelCount()) {
        qWarning().noquote() << QStringLiteral("Ek24TtlIo: %1 words for a block of %2").arg(config.size()).arg(channelCount());
        return false;
    }
    tarnu::RegOpVector ops;
    // A shorter list leaves the remaining channels as they are.
    for (int i = 0; i < config.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_WORDS + i), config.at(i).value));
    return ops.isEmpty() || regOpExecRebased(ops);
}

bool Ek24TtlIoModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    if (!full && config.ek24TtlIoConfig == cache.ek24TtlIoConfig)
        return true;
    return writeConfig(config.ek24TtlIoConfig);
}
