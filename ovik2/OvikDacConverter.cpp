/*
 * Builds the shared converter on first use and returns it thereafter.
 */
#include "OvikDacConverter.h"

const OvikDacConverter &OvikDacConverter::instance()
{
    static const OvikDacConverter converter;
    return converter;
}
