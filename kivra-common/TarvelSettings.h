#pragma once
// A setting of the 64-channel digitizer family as the window passes it on: a flag and a 16-bit
// number, both zero by default.

#include <QMetaType>

struct TarvelSettings
{
    bool auxFlag = false;
    quint16 auxValue = 0;
};

inline bool operator==(const TarvelSettings &a, const TarvelSettings &b)
{
    return a.auxFlag == b.auxFlag && a.auxValue == b.auxValue;
}
inline bool operator!=(const TarvelSettings &a, const TarvelSettings &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(TarvelSettings)
