/*
 * Checks a filter setting against the limits read from the firmware, then writes it as one batch.
 * init() caps those limits at the register space and the 16-bit word, and without them
 * writeConfig() refuses. The checks come before the first write is collected.
 */
#include "FirFilterModule.h"

#include <qem-daq/device/RegOpWords.h>

#include <lib-common/ModularDeviceConfig.h>

#include <QDebug>

bool FirFilterModule::init()
{
    buildParams.reset();
    if (!init_impl())
        return false;
    FirFilterBuildParams params;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BP_MAX_COEFFICIENTS, 0, &params.maxCoefficients),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_COEFFICIENT_BITS, 0, &params.coefficientBits)};
    if (!regOpExecRebased(ops))
        return false;
    params.maxCoefficients = qMin(params.maxCoefficients, MAX_COEFFICIENTS);
    // The cap keeps the shifts in writeConfig() in range and the limits within a signed 16-bit
    // value.
    params.coefficientBits = qMin<quint16>(params.coefficientBits, 16);
    buildParams = params;
    return true;
}

bool FirFilterModule::writeConfig(const FirFilterConfig &config)
{
    if (!buildParams)
        return false;
    if (config.coefficients.size() > buildParams->maxCoefficients) {
        qWarning("FirFilter: %d coefficients, the build allows %d", int(config.coefficients.size()),
                 int(buildParams->maxCoefficients));
        return false;
    }
    const int bits = buildParams->coefficientBits;
    // Two's complement range: 12 bits allow -2048 to 2047, and 0 bits allow just 0.
    const int lo = bits > 0 ? -(1 << (bits - 1)) : 0;
    const int hi = bits > 0 ? (1 << (bits - 1)) - 1 : 0;
    for (short c : config.coefficients) {
        if (c < lo || c > hi) {
            qWarning("FirFilter: coefficient %d wider than %d bits", int(c), bits);
            return false;
        }
    }
    tarnu::RegOpVector ops;
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_CTRL, config.auxFlag ? 1 : 0));
    tarnu::appendWriteWords(ops, REG_AUX_VALUE, config.auxValue, 2);
    ops.append(tarnu::RegOp(tarnu::OpMode::Write, REG_NCOEFFICIENTS, quint16(config.coefficients.size())));
    // Negative values go out as two's complement, -1 as 0xFFFF. Registers past the new count are
    // not written.
    for (int i = 0; i < config.coefficients.size(); ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_COEFFICIENTS + i), quint16(config.coefficients[i])));
    return regOpExecRebased(ops);
}

bool FirFilterModule::writeModularConfig(const ModularDeviceConfig &config, const ModularDeviceConfig &cache, bool full)
{
    // An unchanged setting is skipped unless a full write is asked for.
    if (!full && config.firFilterConfig == cache.firFilterConfig)
        return true;
    return writeConfig(config.firFilterConfig);
}
