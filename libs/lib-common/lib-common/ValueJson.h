/*
 * Turns values into QJsonValue trees and back, with a Codec chosen from the static type at compile
 * time. toJson() and fromJson() call the codec, and the codecs of records and containers call them
 * again for their members and elements, so the recursion follows the type. One Reader goes through
 * a whole read: it keeps the first failure, after which further fromJson() calls do nothing.
 * Sequences, sets, maps and optionals are built aside and assigned only on success, while record
 * members and std::array elements are written in place.
 */
#pragma once
// The lossless JSON form of the shared records. Every member of a record with a field list is
// written under its own name; 64-bit integers travel as decimal strings, non-finite doubles as
// "nan", "inf" and "-inf", byte arrays as base64, maps with integer or text keys as objects and
// other maps as arrays of [key, value] pairs. Reading a document leaves a member that the document
// lacks at its current value (older stored documents stay readable) and refuses a value of the
// wrong kind or out of range with an error naming the member's path.

#include "DaqModule.h"
#include "FieldList.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace qem::json {

// Collects the first error of a conversion, with the path of the member that caused it.
class Reader
{
public:
    // An empty text stands for no error; fail() stores at least the separator, so a recorded
    // failure cannot look like success.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Later errors are dropped, so the message names the place where the read first went wrong.
    // The top-level value has an empty path and is shown as "(document)".
    void fail(const QString &path, const QString &what)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1: %2").arg(path.isEmpty() ? QStringLiteral("(document)") : path, what);
    }

private:
    QString m_error;
};

// Declared ahead of the codecs, which call these two for their members and elements; the
// definitions follow below, once the codecs are known.
template <class T>
QJsonValue toJson(const T &value);
template <class T>
void fromJson(const QJsonValue &json, T &value, Reader &reader, const QString &path);

namespace detail {

// The empty root path adds no leading dot: "calibTrigger" comes first, then "calibTrigger.period".
inline QString child(const QString &path, const QString &name)
{
    return path.isEmpty() ? name : path + QLatin1Char('.') + name;
}

// Together with child() this gives paths such as "channels[3].flags".
inline QString element(const QString &path, int i)
{
    return QStringLiteral("%1[%2]").arg(path).arg(i);
}

template <class T>
struct Codec;

template <class T>
QJsonValue integerToJson(T v)
{
    // A double holds all integers only up to 2^53, so 9007199254740993 would lose its last digit
    // as a number. Types below eight bytes fit exactly.
    if constexpr (sizeof(T) >= 8)
        return QString::number(v);
    else
        return static_cast<double>(v);
}

// Takes decimal text and JSON numbers alike for any integer type, whichever of the two
// integerToJson() writes for it. Map keys rely on this, since they arrive as text. value is
// assigned only after all checks have passed.
template <class T>
void integerFromJson(const QJsonValue &json, T &value, Reader &reader, const QString &path)
{
    using Wide = std::conditional_t<std::is_signed_v<T>, qint64, quint64>;
    Wide wide = 0;
    // Stays false for JSON kinds other than text and number, so null, true and objects are
    // refused.
    bool ok = false;
    if (json.isString()) {
        // For unsigned types a leading minus is caught before the conversion and leaves ok false,
        // so "-5" is an error.
        const QString text = json.toString();
        if constexpr (std::is_signed_v<T>)
            wide = text.toLongLong(&ok);
        else
            wide = text.startsWith(QLatin1Char('-')) ? 0 : text.toULongLong(&ok);
    } else if (json.isDouble()) {
        const double d = json.toDouble();
        // Only integers a double holds exactly are taken from a JSON number.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0) {
            // The sign is checked before the cast, because converting a double such as -1 to an
            // unsigned type is undefined.
            if (std::is_signed_v<T> || d >= 0) {
                wide = static_cast<Wide>(d);
                ok = true;
            }
        }
    }
    // The range is checked in the 64-bit type before narrowing: for a quint8, 300 is above 255 and
    // is refused, where a bare cast would store 44.
    if (!ok || wide < static_cast<Wide>(std::numeric_limits<T>::min())
        || wide > static_cast<Wide>(std::numeric_limits<T>::max())) {
        reader.fail(path, QStringLiteral("expected an integer in range"));
        return;
    }
    value = static_cast<T>(wide);
}

// Handles records and single values; the specializations below take the containers, std::optional
// and DaqModule. bool is tested before the integers because std::is_integral holds for it too, and
// it would otherwise be written as a number.
template <class T>
struct Codec
{
    static QJsonValue to(const T &v)
    {
        if constexpr (fields::hasFieldList<T>) {
            QJsonObject o;
            // QJsonObject keeps its keys sorted, so the order of the field list does not show in
            // the result.
            fields::forEach(v, [&](const char *name, const auto &m) { o.insert(QLatin1String(name), toJson(m)); });
            return o;
        } else if constexpr (std::is_same_v<T, bool>) {
            return v;
        } else if constexpr (std::is_enum_v<T>) {
            // Only the number is stored, so renumbering the enumerators changes what existing
            // documents mean.
            return integerToJson(static_cast<std::underlying_type_t<T>>(v));
        } else if constexpr (std::is_integral_v<T>) {
            return integerToJson(v);
        } else if constexpr (std::is_floating_point_v<T>) {
            // JSON has no number for NaN or the infinities, hence the texts; from() accepts
            // exactly these spellings.
            if (std::isnan(v))
                return QStringLiteral("nan");
            if (std::isinf(v))
                return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
            return static_cast<double>(v);
        } else if constexpr (std::is_same_v<T, QString>) {
            return v;
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            return QString::fromLatin1(v.toBase64());
        } else if constexpr (std::is_same_v<T, QJsonObject>) {
            return v;
        } else if constexpr (std::is_same_v<T, QHostAddress>) {
            // The null address becomes an empty text, which from() turns back into a null address.
            return v.isNull() ? QString() : v.toString();
        } else {
            // The condition depends on T, so it fails only when the codec is used with an
            // unsupported type; a plain false could reject the template itself.
            static_assert(sizeof(T) == 0, "no JSON form for this type");
        }
    }

    static void from(const QJsonValue &json, T &v, Reader &reader, const QString &path)
    {
        if constexpr (fields::hasFieldList<T>) {
            if (!json.isObject()) {
                reader.fail(path, QStringLiteral("expected an object"));
                return;
            }
            const QJsonObject o = json.toObject();
            fields::forEach(v, [&](const char *name, auto &m) {
                // Keys without a matching member are ignored. After a failure the walk goes on
                // without effect, and members read before it keep their new values.
                const auto it = o.constFind(QLatin1String(name));
                if (it != o.constEnd())
                    fromJson(it.value(), m, reader, child(path, QLatin1String(name)));
            });
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!json.isBool())
                reader.fail(path, QStringLiteral("expected true or false"));
            else
                v = json.toBool();
        } else if constexpr (std::is_enum_v<T>) {
            // Reading through the underlying type checks its range, not whether an enumerator has
            // that number.
            std::underlying_type_t<T> raw{};
            integerFromJson(json, raw, reader, path);
            if (reader.ok())
                v = static_cast<T>(raw);
        } else if constexpr (std::is_integral_v<T>) {
            integerFromJson(json, v, reader, path);
        } else if constexpr (std::is_floating_point_v<T>) {
            if (json.isDouble()) {
                v = static_cast<T>(json.toDouble());
            } else if (json.isString() && json.toString() == QLatin1String("nan")) {
                v = std::numeric_limits<T>::quiet_NaN();
            } else if (json.isString() && json.toString() == QLatin1String("inf")) {
                v = std::numeric_limits<T>::infinity();
            } else if (json.isString() && json.toString() == QLatin1String("-inf")) {
                v = -std::numeric_limits<T>::infinity();
            } else {
                // Other texts end here too, numeric ones such as "1.5" included.
                reader.fail(path, QStringLiteral("expected a number"));
            }
        } else if constexpr (std::is_same_v<T, QString>) {
            if (!json.isString())
                reader.fail(path, QStringLiteral("expected a text"));
            else
                v = json.toString();
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            if (!json.isString())
                reader.fail(path, QStringLiteral("expected base64 text"));
            else
                v = QByteArray::fromBase64(json.toString().toLatin1());
        } else if constexpr (std::is_same_v<T, QJsonObject>) {
            if (!json.isObject())
                reader.fail(path, QStringLiteral("expected an object"));
            else
                v = json.toObject();
        } else if constexpr (std::is_same_v<T, QHostAddress>) {
            // toString() gives an empty text for other JSON kinds, so isString() is tested as
            // well; without it a number would read as the null address.
            const QString text = json.toString();
            // Parsed into a local, so v keeps its address when the text is refused.
            QHostAddress address;
            if (!json.isString() || (!text.isEmpty() && !address.setAddress(text)))
                reader.fail(path, QStringLiteral("expected a host address"));
            else
                v = address;
        } else {
            static_assert(sizeof(T) == 0, "no JSON form for this type");
        }
    }
};

template <class Seq>
struct SequenceCodec
{
    static QJsonValue to(const Seq &s)
    {
        QJsonArray a;
        for (const auto &e : s)
            a.append(toJson(e));
        return a;
    }
    static void from(const QJsonValue &json, Seq &s, Reader &reader, const QString &path)
    {
        if (!json.isArray()) {
            reader.fail(path, QStringLiteral("expected an array"));
            return;
        }
        const QJsonArray a = json.toArray();
        // The new list replaces the old contents instead of adding to them, and a bad element
        // leaves s untouched.
        Seq out;
        out.reserve(a.size());
        for (int i = 0; i < a.size() && reader.ok(); ++i) {
            // Each element starts from its defaults and not from the old element at that index, so
            // a member missing from a record in the array gets its default value.
            typename Seq::value_type e{};
            fromJson(a.at(i), e, reader, element(path, i));
            out.append(e);
        }
        if (reader.ok())
            s = out;
    }
};

template <class T>
struct Codec<QVector<T>> : SequenceCodec<QVector<T>>
{};
template <class T>
struct Codec<QList<T>> : SequenceCodec<QList<T>>
{};

template <class T>
struct Codec<QSet<T>>
{
    static QJsonValue to(const QSet<T> &s)
    {
        // A QSet has no fixed order; sorting lets equal sets give the same JSON. T therefore needs
        // operator<.
        QList<T> sorted = s.values();
        std::sort(sorted.begin(), sorted.end());
        return toJson(sorted);
    }
    static void from(const QJsonValue &json, QSet<T> &s, Reader &reader, const QString &path)
    {
        // Going through the list codec gives errors an element index. Duplicates collapse: [2, 2,
        // 5] becomes a set of two.
        QList<T> l;
        fromJson(json, l, reader, path);
        if (reader.ok())
            s = QSet<T>(l.cbegin(), l.cend());
    }
};

template <class K, class V>
struct Codec<QMap<K, V>>
{
    static constexpr bool textKeys = std::is_same_v<K, QString>;
    // bool is integral but kept out, so a map with bool keys takes the pair form.
    static constexpr bool integerKeys = std::is_integral_v<K> && !std::is_same_v<K, bool>;

    static QJsonValue to(const QMap<K, V> &m)
    {
        if constexpr (textKeys || integerKeys) {
            // The object orders its keys as text, with "10" before "9"; the QMap restores the
            // numeric order on reading.
            QJsonObject o;
            for (auto i = m.cbegin(); i != m.cend(); ++i) {
                if constexpr (textKeys)
                    o.insert(i.key(), toJson(i.value()));
                else
                    o.insert(QString::number(i.key()), toJson(i.value()));
            }
            return o;
        } else {
            // Object keys can only be text, so other key types are written as values inside pairs.
            QJsonArray a;
            for (auto i = m.cbegin(); i != m.cend(); ++i)
                a.append(QJsonArray{toJson(i.key()), toJson(i.value())});
            return a;
        }
    }

    static void from(const QJsonValue &json, QMap<K, V> &m, Reader &reader, const QString &path)
    {
        QMap<K, V> out;
        if constexpr (textKeys || integerKeys) {
            if (!json.isObject()) {
                reader.fail(path, QStringLiteral("expected an object"));
                return;
            }
            const QJsonObject o = json.toObject();
            for (auto i = o.constBegin(); i != o.constEnd() && reader.ok(); ++i) {
                // An integer key is parsed from its text with the usual range check: with quint8
                // keys, "300" fails under a path ending in ".300".
                K key{};
                if constexpr (textKeys)
                    key = i.key();
                else
                    integerFromJson(QJsonValue(i.key()), key, reader, child(path, i.key()));
                V value{};
                fromJson(i.value(), value, reader, child(path, i.key()));
                // This also runs after a failed key or value, but fills only out, which is then
                // dropped.
                out.insert(key, value);
            }
        } else {
            if (!json.isArray()) {
                reader.fail(path, QStringLiteral("expected an array of [key, value] pairs"));
                return;
            }
            const QJsonArray a = json.toArray();
            for (int i = 0; i < a.size() && reader.ok(); ++i) {
                const QJsonArray pair = a.at(i).toArray();
                if (!a.at(i).isArray() || pair.size() != 2) {
                    reader.fail(element(path, i), QStringLiteral("expected a [key, value] pair"));
                    break;
                }
                K key{};
                V value{};
                // Key and value share the path of their pair, so an error in either names the
                // pair's index.
                fromJson(pair.at(0), key, reader, element(path, i));
                fromJson(pair.at(1), value, reader, element(path, i));
                // insert() replaces the value of an equal key, so of two pairs with the same key
                // the later one wins.
                out.insert(key, value);
            }
        }
        if (reader.ok())
            m = out;
    }
};

template <class T>
struct Codec<std::optional<T>>
{
    static QJsonValue to(const std::optional<T> &o) { return o ? toJson(*o) : QJsonValue(QJsonValue::Null); }
    static void from(const QJsonValue &json, std::optional<T> &o, Reader &reader, const QString &path)
    {
        // Null empties the optional, whereas a member absent from the document never gets here and
        // keeps its value.
        if (json.isNull()) {
            o.reset();
            return;
        }
        // Starting from the present value lets a record inside keep the members that the document
        // lacks; an empty optional starts from T's defaults.
        T v = o.value_or(T{});
        fromJson(json, v, reader, path);
        if (reader.ok())
            o = v;
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>>
{
    static QJsonValue to(const std::array<T, N> &a)
    {
        QJsonArray out;
        for (const auto &e : a)
            out.append(toJson(e));
        return out;
    }
    static void from(const QJsonValue &json, std::array<T, N> &a, Reader &reader, const QString &path)
    {
        const QJsonArray in = json.toArray();
        // The type fixes the length, so a shorter or longer array is refused before any element is
        // touched.
        if (!json.isArray() || in.size() != static_cast<int>(N)) {
            reader.fail(path, QStringLiteral("expected an array of %1 elements").arg(N));
            return;
        }
        // Elements are read in place: a failure at index 2 leaves elements 0 and 1 already
        // changed.
        for (std::size_t i = 0; i < N; ++i)
            fromJson(in.at(static_cast<int>(i)), a[i], reader, element(path, static_cast<int>(i)));
    }
};

// The program kind travels as its number.
template <>
struct Codec<DaqModule>
{
    static QJsonValue to(const DaqModule &m) { return m.value(); }
    static void from(const QJsonValue &json, DaqModule &m, Reader &reader, const QString &path)
    {
        // Read as a qint32 first, so a number outside that range is refused and m stays as it was.
        qint32 v = 0;
        integerFromJson(json, v, reader, path);
        if (reader.ok())
            m = DaqModule(v);
    }
};

} // namespace detail

template <class T>
QJsonValue toJson(const T &value)
{
    return detail::Codec<T>::to(value);
}

template <class T>
void fromJson(const QJsonValue &json, T &value, Reader &reader, const QString &path)
{
    if (reader.ok())
        detail::Codec<T>::from(json, value, reader, path);
}

// Reads a whole value; on error `value` may be partly written, so callers read into a copy.
template <class T>
bool fromJson(const QJsonValue &json, T &value, QString *error = nullptr)
{
    Reader reader;
    fromJson(json, value, reader, QString());
    // Set on success too, to an empty text, so a message from an earlier call does not linger.
    if (error)
        *error = reader.error();
    return reader.ok();
}

} // namespace qem::json
