// Display texts of board identities.

#include <lib-common/DeviceIndex.h>

#include <QHash>

namespace {

// Short family names of the board kinds the programs admit.
QString kindName(DeviceId id)
{
    // Built on the first call and only read afterwards, so later calls pay for a lookup alone.
    static const QHash<int, QString> names = {
        {0x89, QStringLiteral("TARVEL89")}, {0xB6, QStringLiteral("TARVELB6")}, {0xB8, QStringLiteral("TARVELB8")},
        {0xB9, QStringLiteral("TARVELB9")}, {0xBA, QStringLiteral("TARVELBA")}, {0xBF, QStringLiteral("TARVELBF")},
        {0xC5, QStringLiteral("TARVELC5")}, {0xCA, QStringLiteral("TARVELCA")}, {0xD4, QStringLiteral("TARVELD4")},
        {0xD9, QStringLiteral("TARVELD9")}, {0xDE, QStringLiteral("TARVELDE")}, {0xDF, QStringLiteral("TARVELDF")},
        {0xD0, QStringLiteral("OVIK2")},    {0xD3, QStringLiteral("OVIK2-D3")}, {0xD6, QStringLiteral("OVIK2-D6")},
        {0xE2, QStringLiteral("OVIK2-E2")}, {0xD8, QStringLiteral("HOV16VE")},  {0xE3, QStringLiteral("YIT-KIB")},
        {0xE4, QStringLiteral("GIX40LVDS")}, {0xE5, QStringLiteral("GIX16SFP")}, {0xE6, QStringLiteral("WOX-KIB")},
    };
    const auto it = names.constFind(id);
    if (it != names.constEnd())
        return it.value();
    // Upper-casing and padding act on the digits before they are inserted, which keeps the "0x"
    // prefix in lower case: kind 10 goes "a", "A", "0A" and ends as "0x0A".
    return QStringLiteral("0x%1").arg(QString::number(id, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

} // namespace

QString DeviceIndex::getDeviceIdName() const
{
    return kindName(deviceId);
}

QString DeviceIndex::getSerialStr() const
{
    // The serial has no prefix and no padding, so 0x1a2b gives "1A2B" and 0 gives "0".
    return QStringLiteral("%1").arg(serial, 0, 16).toUpper();
}

QString DeviceIndex::toString() const
{
    // Both texts go in with one arg() call, so neither is searched for place markers; kind 0xD8
    // with serial 0x1F gives "HOV16VE-1F".
    return QStringLiteral("%1-%2").arg(getDeviceIdName(), getSerialStr());
}
