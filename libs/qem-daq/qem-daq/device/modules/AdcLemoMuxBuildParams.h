#pragma once
// The LEMO multiplexer of a digitizer as the firmware was built: a 32-bit word, the number of
// output choices and their names.

#include <QMetaType>
#include <QStringList>

struct AdcLemoMuxBuildParams
{
    quint32 auxWord = 0;
    quint16 outCount = 0;
    QStringList outNames;
};

inline bool operator==(const AdcLemoMuxBuildParams &a, const AdcLemoMuxBuildParams &b)
{
    return a.auxWord == b.auxWord && a.outCount == b.outCount && a.outNames == b.outNames;
}
inline bool operator!=(const AdcLemoMuxBuildParams &a, const AdcLemoMuxBuildParams &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(AdcLemoMuxBuildParams)
