/*
 * Builds register batches for the trigger settings, the soft-run bit and the event start number,
 * and reads the trigger status back. init() also fetches the build parameters and publishes them
 * in buildParams only after both reads succeed. The write and status methods do not consult
 * buildParams. Values wider than 16 bits are split and joined low word first throughout.
 */
#include "TrigCtrlStatModule.h"

namespace {

// The 64-bit parameter keeps the shift valid up to the fourth word, where it reaches 48 bits. With
// two words, 0x00012345 is written as 0x2345 at addr and 0x0001 at addr + 1.
void appendWords(tarnu::RegOpVector &ops, quint16 addr, quint64 value, int words)
{
    for (int i = 0; i < words; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(addr + i), quint16(value >> (16 * i))));
}

} // namespace

bool TrigCtrlStatModule::init()
{
    // Cleared first so that a failed repeat of init() does not leave the parameters of an earlier
    // one behind.
    buildParams.reset();
    if (!init_impl())
        return false;
    TrigCtrlBuildParams params;
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BUILD_NCH, 0, &params.nCh),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BUILD_QUEUE_DEPTH, 0, &params.queueDepth)};
    if (!regOpExecRebased(ops))
        return false;
    buildParams = params;
    return true;
}

bool TrigCtrlStatModule::writeConfig(const TrigCtrlStatConfig &config)
{
    tarnu::RegOpVector ops;
    appendWords(ops, REG_CH_TRIG_EN_MASK, config.chTrigEnMask, 4);
    const quint16 auxWords[] = {config.auxWord1, config.auxWord2, config.auxWord3, config.auxWord4,
                                config.auxWord5, config.auxWord6, config.auxWord7};
    // The seven words fill 0x08 to 0x0E, ending just before REG_AUX_VALUE1 at 0x0F.
    for (int i = 0; i < 7; ++i)
        ops.append(tarnu::RegOp(tarnu::OpMode::Write, quint16(REG_AUX_WORDS + i), auxWords[i]));
    appendWords(ops, REG_AUX_VALUE1, config.auxValue1, 2);
    appendWords(ops, REG_AUX_VALUE2, config.auxValue2, 2);
    appendWords(ops, REG_AUX_MASK, config.auxMask, 4);
    return regOpExecRebased(ops);
}

bool TrigCtrlStatModule::writeSoftRun(bool on)
{
    // This writes the whole control register without reading it first, so every bit other than
    // soft run is written as 0.
    return regWrite16(REG_CTRL, on ? CTRL_SOFT_RUN : 0);
}

bool TrigCtrlStatModule::writeEvNumStart(quint32 evNum)
{
    tarnu::RegOpVector ops;
    appendWords(ops, REG_EV_NUM_START, evNum, 2);
    return regOpExecRebased(ops);
}

std::optional<TrigCtrlStatus> TrigCtrlStatModule::readStatus() const
{
    quint16 words[6] = {};
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_CTRL, 0, &words[0]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_TRIG_QUEUE, 0, &words[1]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_TRIG_COUNT, 0, &words[2]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_TRIG_COUNT + 1, 0, &words[3]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_EV_NUM, 0, &words[4]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_EV_NUM + 1, 0, &words[5])};
    if (!regOpExecRebased(ops))
        return std::nullopt;
    TrigCtrlStatus status;
    status.ctrl = words[0];
    status.trigQueue = words[1];
    // The halves are widened before the shift so that the high word is not lost: a low word of 2
    // and a high word of 1 give 65538.
    status.trigCount = quint32(words[2]) | (quint32(words[3]) << 16);
    status.evNum = quint32(words[4]) | (quint32(words[5]) << 16);
    return status;
}
