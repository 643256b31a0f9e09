/*
 * Builds one line of InfluxDB line protocol from a measurement name, tags and fields. The name
 * comes first, then the tags, then the fields, which are gathered apart so that a point without
 * any can be refused before they are joined on. Text goes through escaping that differs by
 * position, and values are written by their QVariant type. The first part that cannot be written
 * ends the work with an empty result, so no partial line gets out.
 */
#include "LineProtocol.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray escaped(const QString &text, const char *special)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // strchr() also finds the terminating zero of special, so a zero byte in the text would be
        // escaped without the second test. Working on bytes is sound because UTF-8 never uses
        // ASCII bytes inside a multi-byte character.
        if (std::strchr(special, c) && c != '\0')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QByteArray measurementText(const QString &text)
{
    return escaped(text, ", ");
}

QByteArray keyText(const QString &text)
{
    return escaped(text, ",= ");
}

QByteArray quotedString(const QString &text)
{
    return '"' + escaped(text, "\"\\") + '"';
}

bool hasNewline(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

std::optional<QByteArray> fieldValueText(const QVariant &value, QString &error)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return QByteArray(value.toBool() ? "true" : "false");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong()) + 'i';
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        // 9223372036854775807 still passes; one more is refused, since an integer field is signed
        // 64-bit.
        if (v > qulonglong(std::numeric_limits<qint64>::max())) {
            error = QStringLiteral("unsigned value %1 is beyond the signed 64-bit range").arg(v);
            return std::nullopt;
        }
        return QByteArray::number(v) + 'i';
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double v = value.toDouble();
        if (!std::isfinite(v)) {
            error = QStringLiteral("non-finite number");
            return std::nullopt;
        }
        // Shortest text that reads back as the same double: 0.1 stays "0.1", but a float 0.1 has
        // been widened and gives 0.10000000149011612. A whole 3.0 becomes "3", still a float
        // because it lacks the trailing i.
        return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    }
    default:
        break;
    }
    const QString text = value.toString();
    if (hasNewline(text)) {
        error = QStringLiteral("newline in a string value");
        return std::nullopt;
    }
    return quotedString(text);
}

QByteArray failed(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    // Empty is unambiguous as failure, because a written point ends in a newline.
    return QByteArray();
}

} // namespace

QByteArray lineProtocolPoint(const QString &measurement, const QMap<QString, QVariant> &fields,
                             const QMap<QString, QString> &tags, std::optional<qint64> timestampNs, QString *error)
{
    if (measurement.isEmpty())
        return failed(error, QStringLiteral("empty measurement name"));
    if (hasNewline(measurement))
        return failed(error, QStringLiteral("newline in the measurement name"));

    QByteArray line = measurementText(measurement);
    // QMap iterates in key order, so equal input gives the same line.
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        // Skipped before the newline check: a tag with an empty value is dropped even if its key
        // holds a newline.
        if (it.key().isEmpty() || it.value().isEmpty())
            continue;
        if (hasNewline(it.key()) || hasNewline(it.value()))
            return failed(error, QStringLiteral("newline in tag '%1'").arg(it.key()));
        line += ',' + keyText(it.key()) + '=' + keyText(it.value());
    }

    QByteArray fieldText;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key().isEmpty())
            return failed(error, QStringLiteral("empty field name"));
        if (hasNewline(it.key()))
            return failed(error, QStringLiteral("newline in field name '%1'").arg(it.key()));
        QString reason;
        const auto value = fieldValueText(it.value(), reason);
        if (!value)
            return failed(error, QStringLiteral("field '%1': %2").arg(it.key(), reason));
        if (!fieldText.isEmpty())
            fieldText += ',';
        fieldText += keyText(it.key()) + '=' + *value;
    }
    if (fieldText.isEmpty())
        return failed(error, QStringLiteral("a point needs at least one field"));

    line += ' ' + fieldText;
    if (timestampNs)
        line += ' ' + QByteArray::number(*timestampNs);
    line += '\n';
    return line;
}
