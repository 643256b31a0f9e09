/*
 * Reads the multiplexer's build parameters from the board and writes its output and input
 * selection. init makes two passes: a fixed head first, then as many names as the head's count
 * calls for.
 */
#include "AdcLemoMuxModule.h"

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

#include <algorithm>

bool AdcLemoMuxModule::init()
{
    // Cleared first and set only at the end, so a failed init leaves no stale or partial
    // parameters.
    buildParams.reset();
    if (!init_impl())
        return false;
    quint16 head[3] = {};
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BP_AUX, 0, &head[0]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_AUX + 1, 0, &head[1]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_OUT_COUNT, 0, &head[2])};
    if (!regOpExecRebased(ops))
        return false;
    AdcLemoMuxBuildParams params;
    params.auxWord = quint32(head[0]) | (quint32(head[1]) << 16);
    params.outCount = head[2];
    // Limits how many names are read, while outCount keeps the board's own number; outNames can
    // therefore be shorter than outCount.
    const int names = std::min<int>(params.outCount, MAX_OUTPUTS);
    QVector<quint16> words(names * NAME_WORDS);
    tarnu::RegOpVector nameOps;
    // Each operation points into words, which must not be resized until the batch has run.
    for (int i = 0; i < words.size(); ++i)
        nameOps.append(tarnu::RegOp(tarnu::OpMode::Read, quint16(REG_BP_NAMES + i), 0, &words[i]));
    if (!nameOps.isEmpty() && !regOpExecRebased(nameOps))
        return false;
    for (int n = 0; n < names; ++n) {
        QByteArray text;
        for (int w = 0; w < NAME_WORDS; ++w) {
            // Two characters per word, low byte first: 0x4241 gives "AB".
            const quint16 word = words.at(n * NAME_WORDS + w);
            text.append(char(word & 0xFF));
            text.append(char(word >> 8));
        }
        // A name filling its whole field has no terminator and is taken in full.
        const int end = text.indexOf('\0');
        params.outNames.append(QString::fromLatin1(end < 0 ? text : text.left(end)));
    }
    buildParams = params;
    return true;
}

bool AdcLemoMuxModule::writeConfig(const AdcLemoMuxCtrlConfig &config)
{
    // Checked before narrowing to 16 bits, where 0x10001 would turn into 1 and select the wrong
    // output.
    if (config.output > 0xFFFF || config.input > 0xFFFF) {
        qWarning("LemoMux: output %u or input %u out of range", config.output, config.input);
        return false;
    }
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Write, REG_OUTPUT, quint16(config.output)),
                           tarnu::RegOp(tarnu::OpMode::Write, REG_INPUT, quint16(config.input))};
    return regOpExecRebased(ops);
}

bool AdcLemoMuxModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    // An unchanged selection is skipped unless a full write is asked for.
    if (!full && config.adcLemoMuxConfig == cache.adcLemoMuxConfig)
        return true;
    return writeConfig(config.adcLemoMuxConfig);
}
