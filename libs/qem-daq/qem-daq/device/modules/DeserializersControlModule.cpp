#include "DeserializersControlModule.h"

bool DeserializersControlModule::init()
{
    return init_impl();
}

bool DeserializersControlModule::setDeserReset(bool reset)
{
    return regWrite16(REG_CTRL, reset ? CTRL_RESET : 0);
}
