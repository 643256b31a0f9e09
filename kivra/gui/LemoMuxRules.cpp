/*
 * Picks the board whose names fill the output list and cuts that list to its usable part.
 */
#include "LemoMuxRules.h"

QStringList lemoOutputNames(const AdcLemoMuxBuildParams &params)
{
    QStringList names;
    for (int i = 0; i < params.outCount; ++i) {
        // value() gives an empty string past the end, so an outCount larger than the name list
        // ends the loop.
        const QString name = params.outNames.value(i);
        if (name.isEmpty())
            break;
        names.append(name);
    }
    return names;
}

AdcLemoMuxBuildParams lemoListSource(const QMap<DeviceIndex, AdcLemoMuxBuildParams> &buildParams)
{
    return buildParams.isEmpty() ? AdcLemoMuxBuildParams() : buildParams.first();
}
