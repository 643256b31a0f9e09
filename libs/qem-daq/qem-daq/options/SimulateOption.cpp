/*
 * Turns the text of --simulate into the list of boards to simulate, and checks such a list against
 * the kinds a program operates. Parsing tries the short decimal count first and then the
 * comma-separated hex pairs; the first bad item ends it with no list at all. A listed kind is not
 * compared with the program's kinds during parsing, so simulatesOnlyKinds() has to be called on
 * the result. The functions keep no state, and error may be null throughout.
 */
#include "SimulateOption.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

std::optional<QList<DeviceIndex>> fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

QString kindText(DeviceId kind)
{
    // Two digits with a leading zero, in capitals: kind 10 gives "0A", kind 216 gives "D8".
    return QStringLiteral("%1").arg(kind, 2, 16, QLatin1Char('0')).toUpper();
}

// A QSet has no stable order; sorting keeps messages and examples the same from run to run.
QList<DeviceId> sorted(const QSet<DeviceId> &kinds)
{
    QList<DeviceId> list(kinds.cbegin(), kinds.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, DeviceId firstKind, QString *error)
{
    // Kind 0 stands for no kind: the empty list makes a count fail, while KIND:SERIAL pairs are
    // still accepted.
    return parseSimulateOption(text, firstKind == 0 ? QList<DeviceId>() : QList<DeviceId>{firstKind}, error);
}

std::optional<QList<DeviceIndex>> parseSimulateOption(const QString &text, const QList<DeviceId> &kinds, QString *error)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return fail(error, QStringLiteral("--simulate needs a board count or a list KIND:SERIAL,..."));

    // At most three digits, so toInt() cannot overflow. A longer number such as "1000" falls
    // through to the pair pattern and is refused there.
    static const QRegularExpression countPattern(QStringLiteral("^[0-9]{1,3}$"));
    if (countPattern.match(value).hasMatch()) {
        const int count = value.toInt();
        if (count < 1 || count > MaxSimulatedBoards)
            return fail(error, QStringLiteral("--simulate: board count must be 1..%1, not %2")
                                   .arg(MaxSimulatedBoards)
                                   .arg(value));
        if (kinds.isEmpty() || kinds.contains(DeviceId(0)))
            return fail(error, QStringLiteral("--simulate: this program has no board kind to simulate"));
        QList<DeviceIndex> boards;
        // Serials run on across the kinds: count 3 with kinds D0 and D3 gives D0:1, D3:2, D0:3.
        for (int serial = 1; serial <= count; ++serial)
            boards.append(DeviceIndex(kinds.at((serial - 1) % kinds.size()), quint64(serial)));
        return boards;
    }

    // Two and sixteen hex digits are the most that fit 8 and 64 bits, so neither conversion below
    // can overflow.
    static const QRegularExpression pairPattern(QStringLiteral("^([0-9A-Fa-f]{1,2}):([0-9A-Fa-f]{1,16})$"));
    const QStringList items = value.split(QLatin1Char(','));
    if (items.size() > MaxSimulatedBoards)
        return fail(error, QStringLiteral("--simulate: at most %1 boards").arg(MaxSimulatedBoards));
    QList<DeviceIndex> boards;
    for (const QString &rawItem : items) {
        const QString item = rawItem.trimmed();
        const QRegularExpressionMatch match = pairPattern.match(item);
        if (!match.hasMatch())
            return fail(error, QStringLiteral("--simulate: \"%1\" is not KIND:SERIAL in hex").arg(item.left(40)));
        const DeviceIndex index(DeviceId(match.captured(1).toUInt(nullptr, 16)), match.captured(2).toULongLong(nullptr, 16));
        if (!index.isValid())
            return fail(error, QStringLiteral("--simulate: kind and serial must not be 0 (\"%1\")").arg(item));
        // Compared as parsed numbers, so "D8:1A" and "d8:01a" are the same board.
        if (boards.contains(index))
            return fail(error, QStringLiteral("--simulate: board %1 named twice").arg(item));
        boards.append(index);
    }
    return boards;
}

bool simulatesOnlyKinds(const QList<DeviceIndex> &boards, const QSet<DeviceId> &kinds, QString *error)
{
    if (kinds.isEmpty())
        return true;
    for (const DeviceIndex &board : boards) {
        if (kinds.contains(board.deviceId))
            continue;
        if (error)
            *error = QStringLiteral("--simulate: this program does not operate board kind %1 (%1:%2); its kinds "
                                    "are %3, for example --simulate %4")
                         .arg(kindText(board.deviceId), QString::number(board.serial, 16).toUpper(),
                              simulatedKindList(kinds), simulateExample(kinds));
        return false;
    }
    return true;
}

QString simulatedKindList(const QSet<DeviceId> &kinds)
{
    QStringList texts;
    for (DeviceId kind : sorted(kinds))
        texts << kindText(kind);
    return texts.join(QStringLiteral(", "));
}

QString simulateExample(const QSet<DeviceId> &kinds)
{
    const QList<DeviceId> list = sorted(kinds);
    static const char *const serials[] = {"1A", "2B"};
    QStringList boards;
    // The bound of 2 matches the entries in serials; an empty set gives an empty string.
    for (int i = 0; i < std::min(int(list.size()), 2); ++i)
        boards << QStringLiteral("%1:%2").arg(kindText(list.at(i)), QLatin1String(serials[i]));
    return boards.join(QLatin1Char(','));
}
