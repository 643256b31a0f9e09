/*
 * Reads the deserializers' build parameters in one batch at init and switches their reset.
 */
#include "DeserializersControlModule.h"

bool DeserializersControlModule::init()
{
    // Cleared first, so values from an earlier init() do not outlive a failed one.
    buildParams.reset();
    if (!init_impl())
        return false;
    quint16 words[4] = {};
    tarnu::RegOpVector ops{tarnu::RegOp(tarnu::OpMode::Read, REG_BP_ADC_CHIPS, 0, &words[0]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_CH_PER_CHIP, 0, &words[1]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_LANES, 0, &words[2]),
                           tarnu::RegOp(tarnu::OpMode::Read, REG_BP_DELAY_TAPS, 0, &words[3])};
    if (!regOpExecRebased(ops))
        return false;
    buildParams = DeserializersControlBuildParams{quint8(words[0]), quint8(words[1]), quint8(words[2]), quint8(words[3])};
    return true;
}

bool DeserializersControlModule::setDeserReset(bool reset)
{
    // Writes the whole control word; true holds the reset until a call with false.
    return regWrite16(REG_CTRL, reset ? CTRL_RESET : 0);
}
